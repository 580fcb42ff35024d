#pragma once

// Secrets never reach the application log, even with detailed error logging on: account
// answers are written through this filter, which keeps every line but replaces with
// "[redacted]"
//   - the values of token-like members, as JSON ("id_token": "…") or as form and query
//     parameters (code=…&state=…): access_token, refresh_token, id_token, code,
//     code_verifier, state, nonce;
//   - JWT-shaped text (three dot-separated base64url segments, the first starting "eyJ");
//   - the credentials after "Bearer ".

#include <string>
#include <string_view>

std::string RedactSecrets(std::string_view text);
