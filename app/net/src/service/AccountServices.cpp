// Account calls.
#include "net/service/AccountServices.h"

#include "net/service/ContentServerSettings.h"

namespace net {

using foundation::Value;

// The sys_type field is sent as the text "16", alongside the current short version string.
void VersionCheckNetWrokService::requestVersion(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate) {
    // The version is read at the time of the call: the setting may change after start.
    const Value data = Value::dictionary({{"sys_type", "16"}, {"version", ContentServerSettings::shortVersionString()}});
    // sendCall first cancels any request this service object still has running. A second call on
    // the same object therefore replaces the first.
    sendCall(calls::kVersionCheck, std::move(finish), std::move(delegate), data);
}

// The caller's dictionary goes out unchanged, so the caller must supply the field names the call
// needs.
void UpdateNetWorkService::requestUpdatePassword(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                 const Value& data) {
    sendCall(calls::kUpdatePassword, std::move(finish), std::move(delegate), data);
}

// The account is sent as the single field "account".
void FindPasswordNetWorkService::requestFindPassword(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                     const std::string& account) {
    sendCall(calls::kFindPassword, std::move(finish), std::move(delegate), Value::dictionary({{"account", account}}));
}

// Both texts are sent as given, even when they are empty.
void FeedBackNetWorkService::requestFeedBack(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                             const std::string& content, const std::string& contact) {
    sendCall(calls::kFeedBack, std::move(finish), std::move(delegate),
             Value::dictionary({{"content", content}, {"contact", contact}}));
}

// The registration data is passed through exactly as the caller built it.
void RegNetWorkService::requestReg(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate, const Value& data) {
    sendCall(calls::kRegister, std::move(finish), std::move(delegate), data);
}

// The email is sent as the single field "email".
void EmailValidateNetWorkService::requestValidateEmail(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                                       const std::string& email) {
    sendCall(calls::kEmailValidate, std::move(finish), std::move(delegate), Value::dictionary({{"email", email}}));
}

// The login dictionary goes out unchanged, so its fields are the caller's to supply.
void LoginNetWorkService::requestLogin(FinishMethod finish, std::weak_ptr<ServiceDelegate> delegate,
                                       const Value& loginData) {
    sendCall(calls::kLogin, std::move(finish), std::move(delegate), loginData);
}

}  // namespace net
