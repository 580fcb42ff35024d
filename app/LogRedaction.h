#pragma once

// Secrets never reach the application log, even with detailed error logging on: the log writer
// passes every line through this filter, which keeps the line but replaces with "[redacted]"
//   - the values of secret members, whatever their letter case and whether written with "_",
//     "-" or in camelCase (access_token, Access-Token and accessToken read alike): code, state,
//     nonce, code_verifier, pwd, session_id, every name ending in token, secret or api_key
//     (refresh_token, session_token, client_secret, X-Api-Key) and every name holding password
//     or passwd (db_password, newPassword); written
//       - as JSON or JSON-like text with double or single quotes ("id_token": "…", 'code': '…'),
//         also inside an escaped JSON string (\"code\":\"…\") and URL-encoded
//         (%22code%22%3A%22…%22);
//       - as form and query parameters (code=…&state=…, ?token=…), also URL-encoded inside
//         another parameter (code%3D…%26state%3D…);
//       - as "key: value" text (password: …), and "key = value" text (password = …) but for
//         code, state and nonce, which are ordinary words too;
//       - as the value of an HTML input whose name is one of them
//         (<input type="hidden" name="state" value="…">);
//   - the values of the Cookie and Set-Cookie headers to the end of their line, and those of
//     the Authorization and Proxy-Authorization headers after their scheme (Basic, Bearer, …);
//   - the password of "scheme://user:password@host" addresses;
//   - JWT-shaped text (three dot-separated base64url segments, the first starting "eyJ");
//   - the credentials after "Bearer ".
// Every pass is linear in the text, and only its first 64 KiB are looked at: the rest is left
// out of the result, which says how many bytes went.

#include <cstddef>
#include <string>
#include <string_view>

std::string RedactSecrets(std::string_view text);

// The positions the redaction passes of this thread have looked at so far: a test measures the
// work of one call as the difference.
size_t RedactionStepsOnThisThread();
