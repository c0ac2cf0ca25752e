// Small services of the request library: RFC 1123 dates, the charset of a
// Content-Type, expiry from cache headers, MIME types of files, Base64, and
// text decoding in a named charset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <foundation/Date.h>

#include "net/codec/Bytes.h"
#include "net/request/HTTPRequestDelegate.h"

namespace net {

// "Sun, 06 Nov 1994 08:49:37 GMT", "06 Nov 1994 08:49 GMT": the day name is
// read only when the text has a comma, seconds only when it has two colons.
std::optional<foundation::Date> dateFromRFC1123String(std::string_view text);

// Content-Type → MIME type (always, when there is a Content-Type) and the
// encoding named by its charset (only when the charset is known; an unknown
// one leaves `encoding` as it was). Encodings are canonical IANA names.
void parseMimeTypeAndResponseEncoding(std::optional<std::string>& mimeType, std::string& encoding,
                                      const std::optional<std::string>& contentType);

// Canonical name of a charset this system can decode ("utf-8" → "UTF-8"),
// none for an unknown one.
std::optional<std::string> encodingForCharsetName(std::string_view charset);

// The text in UTF-8; none when the bytes are not valid in that encoding.
std::optional<std::string> decodeText(ByteView bytes, const std::string& encoding);

// now + max-age from Cache-Control (when maxAge is 0), else Expires; none
// without either.
std::optional<foundation::Date> expiryDateFromHeaders(const HeaderMap& headers, double maxAge, foundation::Date now);

// MIME type by the path's extension (/etc/mime.types); none when no file is
// there; "application/octet-stream" for an unknown extension.
std::optional<std::string> mimeTypeForFileAtPath(const std::string& path);

// Standard Base64 without line breaks.
std::string base64forData(ByteView data);

}  // namespace net
