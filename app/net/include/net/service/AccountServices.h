// Account calls: log-in, registration, password change and recovery, feedback, version check.
// Each service is one shared instance; its request methods take the finish method, the caller
// and the data, cancel the call in flight and start the new one (see BaseNetWorkService).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <foundation/Value.h>

#include "net/service/BaseNetWorkService.h"

namespace net {

// Asks whether a newer version of the application exists.
class VersionCheckNetWrokService final : public SharedService<VersionCheckNetWrokService, BaseNetWorkService> {
public:
    static VersionCheckNetWrokService& sharedVersionCheckNetWrokService() { return sharedInstance(); }
    // Call 902: {"sys_type": "16", "version": the application's short version}.
    void requestVersion(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate);

private:
    friend class SharedService<VersionCheckNetWrokService, BaseNetWorkService>;
    VersionCheckNetWrokService() = default;
};

// Changes the logged-in user's password.
class UpdateNetWorkService final : public SharedService<UpdateNetWorkService, BaseNetWorkService> {
public:
    static UpdateNetWorkService& sharedUpdateNetWorkService() { return sharedInstance(); }
    // Call 923 with the caller's {"old_pwd", "new_pwd"} (each an md5 text).
    void requestUpdatePassword(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<UpdateNetWorkService, BaseNetWorkService>;
    UpdateNetWorkService() = default;
};

// Asks where a forgotten password can be recovered.
class FindPasswordNetWorkService final : public SharedService<FindPasswordNetWorkService, BaseNetWorkService> {
public:
    static FindPasswordNetWorkService& sharedFindPasswordNetWorkService() { return sharedInstance(); }
    // Call 924: {"account": account}.
    void requestFindPassword(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const std::string& account);

private:
    friend class SharedService<FindPasswordNetWorkService, BaseNetWorkService>;
    FindPasswordNetWorkService() = default;
};

// Sends the user's feedback.
class FeedBackNetWorkService final : public SharedService<FeedBackNetWorkService, BaseNetWorkService> {
public:
    static FeedBackNetWorkService& sharedFeedBackNetWorkService() { return sharedInstance(); }
    // Call 928: {"content": content, "contact": contact}.
    void requestFeedBack(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const std::string& content, const std::string& contact);

private:
    friend class SharedService<FeedBackNetWorkService, BaseNetWorkService>;
    FeedBackNetWorkService() = default;
};

// Registers a new account.
class RegNetWorkService final : public SharedService<RegNetWorkService, BaseNetWorkService> {
public:
    static RegNetWorkService& sharedRegNetWorkService() { return sharedInstance(); }
    // Call 929 with the caller's {"account", "pwd" (md5), "email", "mobile"}.
    void requestReg(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& data);

private:
    friend class SharedService<RegNetWorkService, BaseNetWorkService>;
    RegNetWorkService() = default;
};

// Asks whether an e-mail address is taken.
class EmailValidateNetWorkService final : public SharedService<EmailValidateNetWorkService, BaseNetWorkService> {
public:
    static EmailValidateNetWorkService& sharedEmailValidateNetWorkService() { return sharedInstance(); }
    // Call 983: {"email": email}.
    void requestValidateEmail(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const std::string& email);

private:
    friend class SharedService<EmailValidateNetWorkService, BaseNetWorkService>;
    EmailValidateNetWorkService() = default;
};

// Logs a user in.
class LoginNetWorkService final : public SharedService<LoginNetWorkService, BaseNetWorkService> {
public:
    static LoginNetWorkService& sharedLoginNetWorkService() { return sharedInstance(); }
    // Call 990 with the caller's {"userName", "password" (md5), "sys_type", "version",
    // "login_flag"}.
    void requestLogin(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const foundation::Value& loginData);

private:
    friend class SharedService<LoginNetWorkService, BaseNetWorkService>;
    LoginNetWorkService() = default;
};

}  // namespace net
