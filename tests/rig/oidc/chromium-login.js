// Drives headless Chromium (Debian's /usr/bin/chromium, through playwright-core) through the
// provider's login and consent pages; the browser then follows the redirect to the
// application's loopback listener by itself.
//
//   node chromium-login.js --cert SERVER.pem [--login alice] [--password P] [--consent allow|deny]
//                          AUTHORISATION-URL
//
// Prints the redirect URL that the browser requested. Exit status 1 on failure.
// The browser trusts the rig's server key only (by its public-key hash), in a fresh profile.

import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.ZP_CHROMIUM || '/usr/bin/chromium';

const FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Base64 SHA-256 of the server certificate's public key, for --ignore-certificate-errors-spki-list:
// the browser accepts exactly the rig's key and nothing else that fails verification.
export function spkiHash(certPem) {
  const spki = new crypto.X509Certificate(certPem).publicKey.export({ type: 'spki', format: 'der' });
  return crypto.createHash('sha256').update(spki).digest('base64');
}

export async function chromiumLogin({
  authUrl, serverCert, login = 'alice', password, consent = 'allow', timeoutMs = 45000,
}) {
  const start = new URL(authUrl);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zp-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, `--ignore-certificate-errors-spki-list=${spkiHash(serverCert)}`],
    timeout: timeoutMs,
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    page.setDefaultTimeout(timeoutMs);
    const leaving = (request) => request.isNavigationRequest() && new URL(request.url()).origin !== start.origin;
    const redirect = page.waitForRequest(leaving, { timeout: timeoutMs });
    redirect.catch(() => {});
    await page.goto(authUrl, { waitUntil: 'domcontentloaded' });
    for (let step = 0; step < 10; step += 1) {
      if (new URL(page.url()).origin !== start.origin) break;
      if (await page.locator('#login').count()) {
        if (await page.locator('#error').count()) throw new Error(`login refused for ${login}`);
        await page.fill('input[name=login]', login);
        await page.fill('input[name=password]', password ?? `${login}-password`);
        await Promise.all([page.waitForNavigation({ waitUntil: 'commit' }).catch(() => {}), page.click('#submit')]);
      } else if (await page.locator('#consent').count()) {
        const button = consent === 'deny' ? '#deny' : '#allow';
        await Promise.all([page.waitForNavigation({ waitUntil: 'commit' }).catch(() => {}), page.click(button)]);
        break;
      } else if (await page.locator('#error').count()) {
        throw new Error(`provider error page: ${await page.locator('#error').innerText()}`);
      } else {
        await page.waitForLoadState('domcontentloaded');
      }
    }
    const request = await redirect;
    // Let the listener's reply arrive, as a person's browser would show it; a listener that
    // never answers does not hold the sign-in up for long.
    await Promise.race([request.response().catch(() => null), new Promise((r) => { setTimeout(r, 5000).unref(); })]);
    return { redirect: request.url() };
  } finally {
    await context.close().catch(() => {});
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const options = {};
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i].startsWith('--')) options[argv[i].slice(2)] = argv[++i]; else options.authUrl = argv[i];
  }
  try {
    if (!options.authUrl || !options.cert) throw new Error('usage: chromium-login.js --cert SERVER.pem [options] AUTH-URL');
    options.serverCert = fs.readFileSync(options.cert);
    console.log((await chromiumLogin(options)).redirect);
  } catch (error) {
    console.error(`chromium-login: ${error.message}`);
    process.exit(1);
  }
}
