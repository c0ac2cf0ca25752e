// Calls about accounts: registration, login and tokens, password change and recovery, feedback.
#include "Calls.h"

namespace content_server {
namespace {

// The client sends passwords as 32 lower-case hexadecimal MD5 digits.
bool isMd5Text(const std::string& text) {
    // Exactly 32 characters of 0-9 and a-f; upper-case hex digits are refused.
    if (text.size() != 32) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Needs an '@' that is not first, a '.' somewhere after it and no blank or line break; "a@b."
// passes.
bool looksLikeEmail(const std::string& text) {
    const size_t at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos &&
           text.find_first_of(" \t\r\n") == std::string::npos;
}

// Keeps `head` leading and `tail` trailing characters of ASCII text; anything else is masked whole.
std::string masked(const std::string& text, size_t head, size_t tail) {
    // Any byte 0x80 or above gives four fixed stars, revealing neither content nor length.
    for (const unsigned char c : text)
        if (c >= 0x80) return "****";
    // Too short to keep both ends: every character becomes a star, so only the length shows.
    if (text.size() <= head + tail) return std::string(text.size(), '*');
    // masked("13812345678", 3, 4) gives "138****5678".
    return text.substr(0, head) + std::string(text.size() - head - tail, '*') + text.substr(text.size() - tail);
}

// "zhangsan@example.com" -> "zh******@example.com": recovery offers a hint, never the address.
std::string maskedEmail(const std::string& email) {
    const size_t at = email.find('@');
    if (at == std::string::npos) return masked(email, 1, 0);
    return masked(email.substr(0, at), at > 2 ? 2 : 1, 0) + email.substr(at);
}

}  // namespace

Json Calls::registerAccount(const Json& data) const {
    const std::string account = textField(data, "account");
    const std::string password = textField(data, "pwd");
    const std::string email = textField(data, "email");
    // Checks run in order, so only the first problem is reported; the mobile number passes
    // unchecked.
    if (account.empty()) return refusal(kStatusRefused, "请输入用户名");
    if (!isMd5Text(password)) return refusal(kStatusRefused, "密码格式不正确");
    if (!looksLikeEmail(email)) return refusal(kStatusRefused, "请输入正确的邮箱");
    // Registration::Failed leaves the switch and ends in the generic store failure.
    switch (store_.registerUser(account, password, email, textField(data, "mobile"), now_())) {
    case Registration::Done: return {{"status", kStatusOk}, {"message", "注册成功"}};
    case Registration::Taken: return refusal(kStatusAccountTaken, "用户名已存在");
    case Registration::Failed: break;
    }
    return storeFailure();
}

Json Calls::login(const Json& data) const {
    const std::optional<User> user = store_.checkPassword(textField(data, "userName"), textField(data, "password"));
    // One message for an unknown name and a wrong password: no probing for accounts.
    if (!user) return refusal(kStatusRefused, "用户名或密码错误");
    const std::string token = store_.issueToken(user->id, now_());
    // An empty token means the store could not issue one.
    if (token.empty()) return refusal(kStatusRefused, "登录失败，请稍后再试");
    return {{"status", kStatusOk},
            {"message", "登录成功"},
            {"token", token},
            {"user_name", user->account},
            {"user_id", user->id}};
}

Json Calls::changePassword(const Json& data, const std::string& token) const {
    // A valid login comes first; the old password is checked before the new one's format, so a
    // wrong old password is reported even when the new one is also malformed.
    const std::optional<User> user = userOf(token);
    if (!user) return refusal(kStatusLoginNeeded, "请登录");
    const std::string newPassword = textField(data, "new_pwd");
    if (!store_.checkPassword(user->account, textField(data, "old_pwd"))) return refusal(kStatusRefused, "原密码错误");
    if (!isMd5Text(newPassword)) return refusal(kStatusRefused, "新密码格式不正确");
    if (!store_.setPassword(user->id, newPassword)) return storeFailure();
    return {{"status", kStatusOk}, {"message", "密码修改成功"}};
}

Json Calls::findPassword(const Json& data) const {
    // Looked up by account name only; the reply holds masked contact details, not the full email
    // or mobile.
    const std::optional<User> user = store_.findUser(textField(data, "account"));
    if (!user) return refusal(kStatusRefused, "用户不存在");
    return {{"status", kStatusOk},
            {"message", ""},
            {"email", maskedEmail(user->email)},
            {"mobile", masked(user->mobile, 3, 4)}};
}

Json Calls::feedback(const Json& data) const {
    const std::string content = textField(data, "content");
    // An opinion of blanks says nothing: refused like an empty one.
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) return refusal(kStatusRefused, "请输入反馈内容");
    if (!store_.addFeedback(content, textField(data, "contact"), now_())) return storeFailure();
    return {{"status", kStatusOk}, {"message", "反馈成功"}};
}

Json Calls::validateEmail(const Json& data) const {
    const std::string email = textField(data, "email");
    if (!looksLikeEmail(email)) return refusal(kStatusRefused, "邮箱格式不正确");
    if (store_.isEmailTaken(email)) return refusal(kStatusAccountTaken, "邮箱已被注册");
    return {{"status", kStatusOk}, {"message", "邮箱可用"}};
}

}  // namespace content_server
