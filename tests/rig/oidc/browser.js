#!/usr/bin/env node
// The tests' "default web browser": registered as the desktop handler for http and https in
// the test home (see OidcRig), it is started with the address the application opens.
//
//   browser.js --admin http://127.0.0.1:ADMIN-PORT URL
//
// It records the address in the rig's "browser" log. When the browser mode is "http" or
// "chromium" and the address is the provider's authorisation page, it then signs in as the
// configured account (or denies consent) and the redirect reaches the application's loopback
// listener; the result goes to the "browser-outcome" log. Mode "record" only records.

const [flag, adminUrl, url] = process.argv.slice(2);

async function admin(method, path, body) {
  const res = await fetch(`${adminUrl}${path}`, {
    method, body: body === undefined ? undefined : JSON.stringify(body),
    headers: { 'content-type': 'application/json' },
  });
  const answer = await res.json();
  if (!res.ok) throw new Error(answer.error || `admin ${path} answered ${res.status}`);
  return answer;
}

async function main() {
  if (flag !== '--admin' || !adminUrl || !url) throw new Error('usage: browser.js --admin ADMIN-URL URL');
  await admin('POST', '/admin/browser/opened', { url });
  const settings = await admin('GET', '/admin/browser');
  if (settings.mode === 'record' || !url.startsWith(`${settings.issuer}oauth2/auth?`)) return;
  let outcome;
  try {
    const result = await admin('POST', '/admin/drive-login', {
      url, browser: settings.mode, deliver: true, login: settings.login,
      password: settings.password || undefined, consent: settings.consent,
    });
    outcome = `redirected ${result.redirect}`;
  } catch (error) {
    outcome = `failed ${error.message}`;
  }
  await admin('POST', '/admin/browser/outcome', { outcome });
}

main().catch((error) => {
  console.error(`test browser: ${error.message}`);
  process.exit(1);
});
