#pragma once

// What the "Login Error" box says of a failed sign-in. A refusal of the account server that the
// sign-in knows (OAuth 2.0's error codes of the browser's redirect and of the code exchange, such
// as "access_denied" when the user cancels on the server's page) is said in the application's
// words, with the server's own words after them; a server that could not be reached is said in
// the words every account box uses for it (ServerNotReachedText); any other failure keeps the
// account library's text, and the box is never without words.
//
//   ShowMessageBox("Login Error", SignInFailureText(response));

#include "foundation/text/SString.h"

namespace vantrix::vesmar {
struct Response;
}

VFoundation::SString SignInFailureText(const vantrix::vesmar::Response& response);
