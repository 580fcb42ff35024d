// Drives the provider's own login and consent pages over plain HTTP, like a browser without
// JavaScript would, and returns the redirect to the application's loopback address.
//
//   node drive-login.js --ca CA.pem [--login alice] [--password P] [--consent allow|deny]
//                       [--deliver] AUTHORISATION-URL
//
// Prints the redirect URL (http://localhost:PORT/authorise?code=...&state=...&iss=...) on one
// line. With --deliver it also sends that request to the loopback listener, as the browser
// would, and prints the listener's status line on a second line. Exit status 1 on failure.

import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import { pathToFileURL } from 'node:url';

const MAX_STEPS = 20;

class CookieJar {
  constructor() { this.cookies = new Map(); }

  take(setCookie = []) {
    for (const line of setCookie) {
      const [pair, ...attributes] = line.split(';');
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq).trim();
      const value = pair.slice(eq + 1).trim();
      const expired = attributes.some((a) => /^\s*expires=Thu, 01 Jan 1970/i.test(a))
        || attributes.some((a) => /^\s*max-age=0\s*$/i.test(a));
      if (expired || value === '') this.cookies.delete(name); else this.cookies.set(name, value);
    }
  }

  header() {
    return [...this.cookies].map(([name, value]) => `${name}=${value}`).join('; ');
  }
}

function request(url, { method = 'GET', body, ca, cookies, timeoutMs }) {
  return new Promise((resolve, reject) => {
    const headers = { accept: 'text/html', 'user-agent': 'zp-test-driver' };
    if (cookies?.header()) headers.cookie = cookies.header();
    if (body !== undefined) {
      headers['content-type'] = 'application/x-www-form-urlencoded';
      headers['content-length'] = Buffer.byteLength(body);
    }
    const lib = url.protocol === 'https:' ? https : http;
    const req = lib.request(url, { method, headers, ca, timeout: timeoutMs }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers,
        text: Buffer.concat(chunks).toString('utf8') }));
      res.on('error', reject);
    });
    req.on('timeout', () => req.destroy(new Error(`no answer from ${url.origin} in time`)));
    req.on('error', reject);
    req.end(body);
  });
}

// The form of the page's step: { step, action } from <form data-step="..." action="...">.
function forms(html) {
  const found = {};
  for (const m of html.matchAll(/<form[^>]*data-step="([a-z]+)"[^>]*action="([^"]+)"/g)) {
    found[m[1]] = m[2].replace(/&#(\d+);/g, (_, c) => String.fromCharCode(Number(c)));
  }
  return found;
}

export async function driveLogin({
  authUrl, ca, login = 'alice', password, consent = 'allow', deliver = false, timeoutMs = 15000,
}) {
  const start = new URL(authUrl);
  const cookies = new CookieJar();
  const pass = password ?? `${login}-password`;
  let url = start;
  let method = 'GET';
  let body;
  for (let step = 0; step < MAX_STEPS; step += 1) {
    const res = await request(url, { method, body, ca, cookies, timeoutMs });
    cookies.take(res.headers['set-cookie']);
    if (res.status >= 300 && res.status < 400 && res.headers.location) {
      const next = new URL(res.headers.location, url);
      if (next.origin !== start.origin) {
        const result = { redirect: next.href };
        if (deliver) {
          // The listener's reply is the application's business; what counts is that the
          // request reached it.
          try {
            result.delivered = (await request(next, { timeoutMs })).status;
          } catch (error) {
            result.delivered = `no reply (${error.message})`;
          }
        }
        return result;
      }
      [url, method, body] = [next, 'GET', undefined];
    } else if (res.status === 200) {
      const form = forms(res.text);
      if (form.login && /id="error"/.test(res.text)) throw new Error(`login refused for ${login}`);
      if (form.login) {
        [url, method] = [new URL(form.login, url), 'POST'];
        body = new URLSearchParams({ login, password: pass }).toString();
      } else if (form.consent) {
        [url, method, body] = [new URL(consent === 'deny' ? form.abort : form.consent, url), 'POST', ''];
      } else {
        throw new Error(`unexpected page at ${url.pathname}: ${res.text.slice(0, 400)}`);
      }
    } else {
      throw new Error(`${method} ${url.pathname} answered ${res.status}: ${res.text.slice(0, 400)}`);
    }
  }
  throw new Error('too many steps: the interaction does not end');
}

function parseArgs(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--deliver') options.deliver = true;
    else if (arg.startsWith('--')) options[arg.slice(2)] = argv[++i];
    else options.authUrl = arg;
  }
  return options;
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const options = parseArgs(process.argv.slice(2));
  try {
    if (!options.authUrl || !options.ca) throw new Error('usage: drive-login.js --ca CA.pem [options] AUTH-URL');
    options.ca = fs.readFileSync(options.ca);
    const result = await driveLogin(options);
    console.log(result.redirect);
    if (result.delivered !== undefined) console.log(`delivered ${result.delivered}`);
  } catch (error) {
    console.error(`drive-login: ${error.message}`);
    process.exit(1);
  }
}
