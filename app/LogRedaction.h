#pragma once

// Secrets never reach the application log, even with detailed error logging on: the log writer
// passes every line through this filter, which keeps the line but replaces with "[redacted]"
//   - the values of secret members: access_token, refresh_token, id_token, code, code_verifier,
//     state, nonce, client_secret, password, and the camelCase spellings (accessToken,
//     clientSecret, ...), whatever their letter case, written
//       - as JSON or JSON-like text with double or single quotes ("id_token": "…", 'code': '…'),
//         also inside an escaped JSON string (\"code\":\"…\");
//       - as form and query parameters (code=…&state=…), also URL-encoded inside another
//         parameter (code%3D…%26state%3D…);
//       - as "key: value" text (password: …);
//       - as the value of an HTML input whose name is one of them
//         (<input type="hidden" name="state" value="…">);
//   - JWT-shaped text (three dot-separated base64url segments, the first starting "eyJ");
//   - the credentials after "Bearer ".

#include <string>
#include <string_view>

std::string RedactSecrets(std::string_view text);
