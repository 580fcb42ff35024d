// The OpenID Connect rig: provider, product API and an admin endpoint, all on 127.0.0.1.
//
//   node server.js --state DIR [--ca-dir DIR] [--store FILE] [--stay]
//
// Makes the test CA and server certificate (tests/rig/make-ca) in --ca-dir (default
// DIR/ca), starts the three servers on free ports, writes DIR/rig.json and prints the same
// JSON on one line of standard output once everything listens. Without --stay the rig ends
// when its standard input closes, so it dies with the process that started it. With --store the
// grants, tokens and sessions, the signing and cookie keys and the ports are kept in FILE and
// taken up again at the next start (the ports when they are still free): a restarted rig still
// knows who signed in. Without it every start is a new, empty rig. What its browser sign-ins leave
// in the temporary folder (Chromium's profile and its own files, the driver's artifacts) goes into
// one folder of the rig's (rig.json's "tmpDir"), made at the first of them, which goes when the
// rig stops, however it stops.
// The admin endpoint is described in README.md.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import crypto from 'node:crypto';

import { Accounts, PICTURE_TYPES } from './accounts.js';
import { apiHandler, defaultProductsAnswer } from './api.js';
import { chromiumLogin } from './chromium-login.js';
import { driveLogin } from './drive-login.js';
import { CLIENT_ID, PATHS, REDIRECT_PORTS, SCOPES, buildProvider, newSigningKey } from './provider.js';
import { persistTo, persisted, revokeGrantsOf } from './store.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const LOG_LIMIT = 10000;

function parseArgs(argv) {
  const options = { stay: false };
  for (let i = 0; i < argv.length; i += 1) {
    if (argv[i] === '--stay') options.stay = true;
    else if (argv[i] === '--state') options.state = argv[++i];
    else if (argv[i] === '--ca-dir') options.caDir = argv[++i];
    else if (argv[i] === '--store') options.store = argv[++i];
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!options.state) throw new Error('usage: server.js --state DIR [--ca-dir DIR] [--store FILE] [--stay]');
  options.caDir ??= path.join(options.state, 'ca');
  return options;
}

const defaultSettings = () => ({
  accessTokenTtl: 3600,
  idTokenTtl: 3600,
  refreshTokenTtl: 14 * 86400,
  idTokenShape: 'vendor',
  idTokenClaims: {},
  faults: {},
  stopAfter: '',
  holdAnswer: '',
  products: defaultProductsAnswer(),
  browser: { mode: 'record', login: 'alice', password: '', consent: 'allow' },
});

class Rig {
  constructor(options) {
    this.options = options;
    this.settings = defaultSettings();
    this.logs = new Map();
    this.heldAnswers = [];
    this.saved = options.store ? persistTo(options.store) : {};
    this.keys = this.saved.keys?.length ? this.saved.keys.map(restoreSigningKey) : [newSigningKey()];
    this.cookieKeys = this.saved.cookieKeys?.length ? this.saved.cookieKeys : [crypto.randomBytes(32).toString('base64url')];
    this.log = (name, line, res) => {
      const entries = this.logs.get(name) || [];
      if (entries.length < LOG_LIMIT) entries.push(line);
      this.logs.set(name, entries);
      if (res && name === 'provider') this.stopIfArmed(line, res);
    };
  }

  async start() {
    const { caDir } = this.options;
    // Standard output is the ready line's channel: nothing else may write to it.
    execFileSync(path.join(here, '..', 'make-ca'), [caDir], { stdio: ['ignore', 'ignore', 'inherit'] });
    this.caFile = path.join(caDir, 'ca.pem');
    this.certFile = path.join(caDir, 'server.pem');
    const tls = { key: fs.readFileSync(path.join(caDir, 'server.key')), cert: fs.readFileSync(this.certFile) };

    this.providerServer = https.createServer(tls, (req, res) => {
      if (!this.answerFault(req, res)) this.providerCallback(req, res);
    });
    const ports = this.saved.ports || {};
    this.providerPort = await listenPreferring(this.providerServer, ports.provider);
    this.issuer = `https://127.0.0.1:${this.providerPort}/`;

    const apiServer = https.createServer(tls, (req, res) => this.apiCallback(req, res));
    this.apiPort = await listenPreferring(apiServer, ports.api);
    this.accounts = new Accounts(`https://127.0.0.1:${this.apiPort}/avatars/`);
    this.apiCallback = apiHandler({
      getProvider: () => this.provider, accounts: this.accounts, settings: this.settings, log: this.log,
    });

    this.adminServer = http.createServer((req, res) => this.admin(req, res));
    this.adminPort = await listen(this.adminServer, 0);
    this.rebuildProvider();
    this.running = true;
    this.persist();
    return this.info();
  }

  // What a rig with a store file takes up again at its next start.
  persist() {
    if (!this.options.store) return;
    persisted({
      keys: this.keys.map((k) => k.jwk), cookieKeys: this.cookieKeys,
      ports: { provider: this.providerPort, api: this.apiPort },
    });
  }

  rebuildProvider() {
    this.provider = buildProvider({
      issuer: this.issuer, keys: this.keys, cookieKeys: this.cookieKeys,
      settings: this.settings, accounts: this.accounts, log: this.log, hold: (line) => this.holdIfArmed(line),
    });
    this.providerCallback = this.provider.callback();
  }

  // A server fault set by a test: every request for the path gets this status and an error body,
  // logged like the provider's own answers ("METHOD /path STATUS").
  answerFault(req, res) {
    const pathname = new URL(req.url, 'https://127.0.0.1').pathname;
    const status = this.settings.faults[pathname];
    if (!status) return false;
    this.log('provider', `${req.method} ${pathname} ${status}`);
    const body = JSON.stringify({ error: 'server_error', error_description: `fault ${status} set by the test` });
    res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
    res.end(body);
    req.resume();
    return true;
  }

  info() {
    return {
      issuer: this.issuer,
      authBaseUrl: this.issuer.slice(0, -1),
      apiBaseUrl: `https://127.0.0.1:${this.apiPort}`,
      adminUrl: `http://127.0.0.1:${this.adminPort}`,
      providerPort: this.providerPort,
      apiPort: this.apiPort,
      adminPort: this.adminPort,
      clientId: CLIENT_ID,
      scope: SCOPES,
      paths: PATHS,
      redirectPorts: REDIRECT_PORTS,
      caFile: this.caFile,
      serverCertFile: this.certFile,
      kid: this.keys[0].kid,
      accounts: this.accounts.list(),
      pid: process.pid,
      tmpDir: this.options.tmpDir,
    };
  }

  async stopProvider() {
    if (!this.running) return;
    this.running = false;
    const closed = new Promise((resolve) => this.providerServer.close(resolve));
    this.providerServer.closeAllConnections();
    await closed;
  }

  // A stop armed by a test for the answer this log line describes (logged before the answer is
  // sent): the port takes no new connection from now on, so whatever the client asks next finds
  // the server down, and the connections close once that answer has gone out whole.
  stopIfArmed(line, res) {
    const armed = this.settings.stopAfter;
    if (!armed || !line.startsWith(`${armed} `) || !this.running) return;
    this.settings.stopAfter = '';
    this.running = false;
    this.closing = new Promise((resolve) => this.providerServer.close(resolve));
    res.once('finish', () => this.providerServer.closeAllConnections());
  }

  // A hold armed by a test for the answer this log line describes (logged before the answer is
  // sent): once, that answer waits, its work done (a refresh token spent, say), until the test lets
  // it go, as a slow link between the client and the provider would keep it on its way. Null where
  // the answer goes at once.
  holdIfArmed(line) {
    const armed = this.settings.holdAnswer;
    if (!armed || !line.startsWith(`${armed} `)) return null;
    this.settings.holdAnswer = '';
    return new Promise((resolve) => this.heldAnswers.push(resolve));
  }

  // Lets every held answer go, those held by then when there is a delay.
  releaseHeldAnswers(afterMs = 0) {
    const release = () => this.heldAnswers.splice(0).forEach((letGo) => letGo());
    if (afterMs > 0) setTimeout(release, afterMs);
    else release();
  }

  async startProvider() {
    if (this.running) return;
    await this.closing;
    await listen(this.providerServer, this.providerPort);
    this.running = true;
  }

  async reset() {
    Object.assign(this.settings, defaultSettings());
    this.releaseHeldAnswers();
    this.accounts.reset();
    this.logs.clear();
    await this.startProvider();
  }

  account(who) {
    const account = this.accounts.find(who || 'alice');
    if (!account) throw new HttpError(404, `no account ${who}`);
    return account;
  }

  // The admin routes; each takes the JSON body and answers JSON.
  async route(method, pathname, query, body) {
    const s = this.settings;
    switch (`${method} ${pathname}`) {
      case 'GET /admin/info': return this.info();
      case 'POST /admin/reset': await this.reset(); return this.info();
      case 'POST /admin/settings':
        for (const name of ['accessTokenTtl', 'idTokenTtl', 'refreshTokenTtl']) {
          if (body[name] !== undefined) s[name] = positiveInteger(body[name], name);
        }
        if (body.idTokenShape !== undefined) s.idTokenShape = oneOf(body.idTokenShape, ['vendor', 'provider']);
        if (body.idTokenClaims !== undefined) s.idTokenClaims = object(body.idTokenClaims, 'idTokenClaims');
        return { settings: { ...s, products: undefined } };
      case 'POST /admin/rotate-keys':
        this.keys.unshift(newSigningKey());
        if (body.keepOld === false) this.keys.length = 1;
        this.persist();
        this.rebuildProvider();
        return { kid: this.keys[0].kid, kids: this.keys.map((k) => k.kid) };
      case 'POST /admin/revoke': return { revoked: revokeGrantsOf(body.account ? this.account(body.account).sub : '') };
      case 'POST /admin/provider/stop': await this.stopProvider(); return { running: false };
      case 'POST /admin/provider/start': await this.startProvider(); return { running: true };
      case 'POST /admin/provider/stop-after':
        s.stopAfter = String(body.answer ?? '');
        return { stopAfter: s.stopAfter };
      case 'POST /admin/provider/hold':
        s.holdAnswer = String(body.answer ?? '');
        return { holdAnswer: s.holdAnswer };
      case 'POST /admin/provider/release': {
        const held = this.heldAnswers.length;
        this.releaseHeldAnswers(body.afterMs === undefined ? 0 : positiveInteger(body.afterMs, 'afterMs'));
        return { held };
      }
      case 'POST /admin/fault': {
        const pathname = String(body.path ?? '');
        if (!pathname.startsWith('/')) throw new HttpError(400, 'path must start with /');
        if (body.status) s.faults[pathname] = positiveInteger(body.status, 'status');
        else delete s.faults[pathname];
        return { faults: s.faults };
      }
      case 'POST /admin/products':
        s.products = {
          status: body.status === undefined ? 200 : positiveInteger(body.status, 'status'),
          contentType: body.contentType ?? 'application/json',
          body: typeof body.body === 'string' ? body.body : JSON.stringify(body.body ?? { data: [] }),
        };
        return { products: s.products };
      case 'POST /admin/picture': {
        const account = this.account(body.account);
        this.accounts.setPicture(account, oneOf(body.type ?? '', ['', ...PICTURE_TYPES]));
        return { claims: this.accounts.claims(account) };
      }
      case 'POST /admin/account': {
        const account = this.account(body.account);
        Object.assign(account.extra, object(body.claims ?? {}, 'claims'));
        return { claims: this.accounts.claims(account) };
      }
      case 'GET /admin/log': return { entries: this.logs.get(query.get('name')) || [] };
      case 'POST /admin/log/clear':
        if (body.name) this.logs.delete(body.name); else this.logs.clear();
        return {};
      case 'GET /admin/browser': return { ...s.browser, caFile: this.caFile, serverCertFile: this.certFile, issuer: this.issuer };
      case 'POST /admin/browser':
        s.browser = { ...s.browser, ...body };
        oneOf(s.browser.mode, ['record', 'http', 'chromium']);
        oneOf(s.browser.consent, ['allow', 'deny']);
        return { browser: s.browser };
      case 'POST /admin/browser/opened': this.log('browser', String(body.url)); return {};
      case 'POST /admin/browser/outcome': this.log('browser-outcome', String(body.outcome)); return {};
      case 'POST /admin/drive-login': {
        const options = { authUrl: String(body.url), login: body.login, password: body.password,
          consent: body.consent, deliver: Boolean(body.deliver) };
        if (body.browser === 'chromium') {
          useTmpDir();
          return chromiumLogin({ ...options, serverCert: fs.readFileSync(this.certFile) });
        }
        return driveLogin({ ...options, ca: fs.readFileSync(this.caFile) });
      }
      default: throw new HttpError(404, `no admin route ${method} ${pathname}`);
    }
  }

  async admin(req, res) {
    let status = 200;
    let answer;
    try {
      const url = new URL(req.url, 'http://127.0.0.1');
      const text = await readBody(req);
      let body = {};
      try {
        body = text ? JSON.parse(text) : {};
      } catch {
        throw new HttpError(400, 'body is not JSON');
      }
      answer = await this.route(req.method, url.pathname, url.searchParams, body ?? {});
    } catch (error) {
      status = error.status || 500;
      answer = { error: error.message };
    }
    const out = JSON.stringify(answer);
    res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(out) });
    res.end(out);
  }
}

class HttpError extends Error {
  constructor(status, message) { super(message); this.status = status; }
}

function positiveInteger(value, name) {
  if (!Number.isInteger(value) || value <= 0) throw new HttpError(400, `${name} must be a positive integer`);
  return value;
}

function oneOf(value, allowed) {
  if (!allowed.includes(value)) throw new HttpError(400, `${value} is not one of ${allowed.join(', ')}`);
  return value;
}

function object(value, name) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new HttpError(400, `${name} must be an object`);
  return value;
}

async function readBody(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > 1 << 20) throw new HttpError(413, 'body too large');
    chunks.push(chunk);
  }
  return Buffer.concat(chunks).toString('utf8');
}

function restoreSigningKey(jwk) {
  return { kid: jwk.kid, privateKey: crypto.createPrivateKey({ key: jwk, format: 'jwk' }), jwk };
}

// The port of the previous start when it is still free, any free port otherwise.
async function listenPreferring(server, port) {
  if (Number.isInteger(port) && port > 0) {
    try {
      return await listen(server, port);
    } catch {
      // taken meanwhile: any port will do
    }
  }
  return listen(server, 0);
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

// The processes this one started and that are still there: the browsers of sign-ins under way,
// each the leader of a process group of its own (the driver starts them so), ended with all
// their helpers.
function endChildProcesses() {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue; // gone meanwhile
    }
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
    if (parent !== process.pid) continue;
    for (const target of [-Number(entry), Number(entry)]) {
      try {
        process.kill(target, 'SIGKILL');
      } catch {
        // not a group leader, or gone
      }
    }
  }
}

// The temporary folder of this rig's browser sign-ins. os.tmpdir() (the sign-in's profile, the
// driver's artifacts) and the browsers' own temporary files follow TMPDIR into it once the first
// Chromium sign-in has made it. Its name holds the rig's process id, so that a rig killed outright
// leaves a folder that whoever started it can find (rig.json names it) and the next rig's start
// takes away; short, as Chromium's socket path under it must stay within 107 bytes.
const tmpRoot = os.tmpdir();
const tmpPrefix = 'zp-oidc-';
const tmpDir = path.join(tmpRoot, `${tmpPrefix}${process.pid}`);

function useTmpDir() {
  if (process.env.TMPDIR === tmpDir) return;
  try {
    fs.rmSync(tmpDir, { recursive: true, force: true }); // a dead rig's of the same number
  } catch {
    // not ours to remove: making it fails below, and the sign-in says why
  }
  fs.mkdirSync(tmpDir, { mode: 0o700 });
  process.env.TMPDIR = tmpDir;
}

// What rigs killed outright left behind: folders of this form whose rig is gone.
function removeDeadRigsTmpDirs() {
  for (const name of fs.readdirSync(tmpRoot)) {
    const pid = name.startsWith(tmpPrefix) ? Number(name.slice(tmpPrefix.length)) : NaN;
    if (!Number.isInteger(pid) || pid <= 0 || pid === process.pid) continue;
    try {
      process.kill(pid, 0);
      continue; // still there (or a process that took its number): left alone
    } catch (error) {
      if (error.code !== 'ESRCH') continue; // someone else's
    }
    const folder = path.join(tmpRoot, name);
    try {
      const found = fs.lstatSync(folder);
      if (found.isDirectory() && found.uid === process.getuid()) fs.rmSync(folder, { recursive: true, force: true });
    } catch {
      // gone meanwhile, or not ours to remove
    }
  }
}

// At the exit, however it came (end of input, a signal, an error), the browsers go first, so that
// none writes into the folder while it is removed.
process.on('exit', () => {
  if (process.env.TMPDIR !== tmpDir) return;
  endChildProcesses();
  fs.rmSync(tmpDir, { recursive: true, force: true, maxRetries: 5 });
});
removeDeadRigsTmpDirs();

const options = { ...parseArgs(process.argv.slice(2)), tmpDir };
const rig = new Rig(options);
const info = await rig.start();
fs.mkdirSync(options.state, { recursive: true });
fs.writeFileSync(path.join(options.state, 'rig.json'), `${JSON.stringify(info, null, 2)}\n`);
process.stdout.write(`${JSON.stringify(info)}\n`);
if (!options.stay) {
  process.stdin.on('end', () => process.exit(0));
  process.stdin.on('error', () => process.exit(0));
  process.stdin.resume();
}
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => process.exit(0));
