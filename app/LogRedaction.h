#pragma once

// Secrets never reach the application log, even with detailed error logging on: the log writer
// passes every line through this filter, which keeps the line but replaces with "[redacted]"
//   - the values of secret members, whatever their letter case and whether written with "_",
//     "-" or in camelCase (access_token, Access-Token and accessToken read alike): code_verifier,
//     pwd, pw, session_id, jsessionid, phpsessid, bearer, device_code, otp, credentials, every
//     name ending in token, api_key, signature, private_key, encryption_key or license_key
//     (refresh_token, X-Api-Key, X-Amz-Signature) and every name holding password, passwd,
//     passphrase or secret (db_password, client_secret, aws_secret_access_key); two words read
//     as one name where they make one of these ("License key: …", "API key: …"); and code,
//     state, nonce, key, pass, signature, sig, session and auth, which are ordinary words too,
//     everywhere but in "key: value" and "key = value" text ("Error code: 28", "state:
//     downloading"), and in "key=value" only as a parameter of a query or form ("?auth=…",
//     "&sig=…", "code=…&…") or when the value is more than a word ("state=paused" stays); the
//     value of "pwd" stays where it is a path ("pwd: /home/u"); written
//       - as JSON or JSON-like text with double or single quotes ("id_token": "…", 'code': '…'),
//         also inside an escaped JSON string (\"code\":\"…\") and URL-encoded
//         (%22code%22%3A%22…%22);
//       - as form and query parameters (code=…&state=…, ?key=…), also URL-encoded inside
//         another parameter (code%3D…%26state%3D…); a value ends at a separator of its own
//         level only: an encoded "&" (%26) ends an encoded value, not a plain one; a quoted
//         value (DB_PASSWORD="two words") goes to its closing quote;
//       - as "key: value" text (password: …) and "key = value" text (password = …); a
//         password's value there may hold spaces and runs to the end of its line;
//       - as the value of an HTML input whose name is one of them
//         (<input type="hidden" name="state" value="…">);
//   - the values of the Cookie and Set-Cookie headers to the end of their line, and those of
//     the Authorization and Proxy-Authorization headers after their scheme (Basic, Bearer, …),
//     written "name: value", "name=value" or "name = value";
//   - the password of "scheme://user:password@host" addresses (from the first colon to the last
//     "@" of the host part), and the token of "scheme://token@host";
//   - the password of "curl -u user:password" and "--user user:password";
//   - what lies between the markers of a PEM private key ("-----BEGIN … PRIVATE KEY-----");
//   - JWT-shaped text (three dot-separated base64url segments, the first starting "eyJ");
//   - tokens known by their issuer's prefix wherever they stand: GitHub (ghp_, gho_, ghu_, ghs_,
//     ghr_, github_pat_), OpenAI (sk-, sk-proj-), Slack (xoxa-, xoxb-, xoxp-, xoxr-, xoxs-) and
//     AWS access keys (AKIA or ASIA and 16 capitals or digits);
//   - the credentials after "Bearer " when they look like credentials (a token holding a digit
//     or punctuation, or longer than a word), so that "the bearer of this" stays.
// Every pass is linear in the text, and only its first 64 KiB are looked at: the rest is left
// out of the result, which says how many bytes went.

#include <cstddef>
#include <string>
#include <string_view>

std::string RedactSecrets(std::string_view text);

// A text of many lines (an error report): each line redacted as a log line is, so that a long
// text is bounded per line and not cut after its first lines; a private key spread over lines,
// which no single line shows as one, goes whole: every line up to its closing marker.
std::string RedactSecretLines(std::string_view text);

// Whether a private key's opening marker ("-----BEGIN … PRIVATE KEY-----") ends the line, its
// closing marker not following: the lines after it are the key's, up to the one holding
// "-----END ". The line is judged whole, however long.
bool OpensPrivateKey(std::string_view line);
// Whether the line holds a private key's closing marker: one whose label names a private key, as
// an opening marker's does ("-----END PGP PRIVATE KEY BLOCK-----" too).
bool ClosesPrivateKey(std::string_view line);

// The positions the redaction passes of this thread have looked at so far: a test measures the
// work of one call as the difference.
size_t RedactionStepsOnThisThread();
