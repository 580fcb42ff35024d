// The OpenID Connect provider of the rig: oidc-provider configured like the vendor's
// authorisation server (endpoint paths, scopes, a public native client with PKCE), with
// login and consent pages of its own and ID tokens in the vendor's shape.

import crypto from 'node:crypto';
import Provider from 'oidc-provider';

import { MemoryStore } from './store.js';

export const CLIENT_ID = 'zarn-pellucor-test';
// The application's own identifier, registered alike, so the application signs in unchanged.
export const APP_CLIENT_ID = 'com.zarnworks.zarnpellucor';
export const SCOPES = 'openid offline products:write';
export const REDIRECT_PORTS = [41401, 41499];

export const PATHS = {
  authorization: '/oauth2/auth',
  token: '/oauth2/token',
  userinfo: '/userinfo',
  jwks: '/.well-known/jwks.json',
  end_session: '/oauth2/sessions/logout',
  revocation: '/oauth2/revoke',
  introspection: '/oauth2/introspect',
};

const redirectUris = () => {
  const uris = [];
  for (let port = REDIRECT_PORTS[0]; port <= REDIRECT_PORTS[1]; port += 1) {
    uris.push(`http://localhost:${port}/authorise`);
  }
  return uris;
};

export function newSigningKey() {
  const { privateKey } = crypto.generateKeyPairSync('rsa', { modulusLength: 2048 });
  const kid = crypto.randomBytes(9).toString('base64url');
  return { kid, privateKey, jwk: { ...privateKey.export({ format: 'jwk' }), kid, alg: 'RS256', use: 'sig' } };
}

// The vendor's ID tokens carry typ "JWT" in the header and the audience as an array; the
// package writes the audience as a plain string, so the token answer's ID token is re-signed
// with the same key. The same step applies the test's claim overrides.
function reshapeIdToken(idToken, keys, settings) {
  const [headerPart, payloadPart] = idToken.split('.');
  const header = JSON.parse(Buffer.from(headerPart, 'base64url'));
  const payload = JSON.parse(Buffer.from(payloadPart, 'base64url'));
  const key = keys.find((k) => k.kid === header.kid);
  if (!key) return idToken;
  if (settings.idTokenShape === 'vendor') {
    header.typ = 'JWT';
    if (typeof payload.aud === 'string') payload.aud = [payload.aud];
  }
  Object.assign(payload, settings.idTokenClaims);
  for (const [name, value] of Object.entries(payload)) if (value === null) delete payload[name];
  const signed = `${Buffer.from(JSON.stringify(header)).toString('base64url')}.${
    Buffer.from(JSON.stringify(payload)).toString('base64url')}`;
  const signature = crypto.sign('sha256', Buffer.from(signed), key.privateKey).toString('base64url');
  return `${signed}.${signature}`;
}

const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

function page(title, body) {
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${escapeHtml(title)}</title></head>`
    + `<body><h1>${escapeHtml(title)}</h1>${body}</body></html>`;
}

function loginPage(uid, message) {
  return page('Sign in', `${message ? `<p id="error">${escapeHtml(message)}</p>` : ''}
<form id="login" data-step="login" method="post" action="/interaction/${escapeHtml(uid)}/login">
<label>Login <input name="login" autocomplete="username" autofocus></label>
<label>Password <input name="password" type="password" autocomplete="current-password"></label>
<button id="submit" type="submit">Sign in</button></form>
<form data-step="abort" method="post" action="/interaction/${escapeHtml(uid)}/abort">
<button id="cancel" type="submit">Cancel</button></form>`);
}

function consentPage(uid, clientId, scopes) {
  return page('Allow access', `<p>${escapeHtml(clientId)} asks for: ${escapeHtml(scopes.join(' '))}</p>
<form id="consent" data-step="consent" method="post" action="/interaction/${escapeHtml(uid)}/confirm">
<button id="allow" type="submit">Allow</button></form>
<form data-step="abort" method="post" action="/interaction/${escapeHtml(uid)}/abort">
<button id="deny" type="submit">Deny</button></form>`);
}

async function readForm(req) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > 65536) throw new Error('form too large');
    chunks.push(chunk);
  }
  return new URLSearchParams(Buffer.concat(chunks).toString('utf8'));
}

async function grantConsent(provider, details) {
  const { prompt: { details: missing }, params, session: { accountId } } = details;
  const grant = details.grantId
    ? await provider.Grant.find(details.grantId)
    : new provider.Grant({ accountId, clientId: params.client_id });
  if (missing.missingOIDCScope) grant.addOIDCScope(missing.missingOIDCScope.join(' '));
  if (missing.missingOIDCClaims) grant.addOIDCClaims(missing.missingOIDCClaims);
  for (const [indicator, scopes] of Object.entries(missing.missingResourceScopes || {})) {
    grant.addResourceScope(indicator, scopes.join(' '));
  }
  return grant.save();
}

// Login and consent pages: /interaction/<uid> shows the step, .../login, .../confirm and
// .../abort take the forms. A denied consent ends in an "access_denied" redirect.
function interactions(provider, accounts) {
  return async (ctx, next) => {
    const match = ctx.path.match(/^\/interaction\/([A-Za-z0-9_-]+)(?:\/(login|confirm|abort))?$/);
    if (!match) return next();
    const [, uid, action] = match;
    ctx.set('cache-control', 'no-store');
    const details = await provider.interactionDetails(ctx.req, ctx.res);
    const finish = async (result) => {
      ctx.status = 303;
      ctx.redirect(await provider.interactionResult(ctx.req, ctx.res, result, { mergeWithLastSubmission: false }));
    };
    if (!action && ctx.method === 'GET') {
      ctx.type = 'html';
      ctx.body = details.prompt.name === 'login'
        ? loginPage(uid)
        : consentPage(uid, details.params.client_id, String(details.params.scope || '').split(' '));
      return undefined;
    }
    if (ctx.method !== 'POST') ctx.throw(405);
    if (action === 'abort') {
      return finish({ error: 'access_denied', error_description: 'End-User aborted interaction' });
    }
    if (action === 'login') {
      const form = await readForm(ctx.req);
      const account = accounts.authenticate(form.get('login'), form.get('password'));
      if (!account) {
        ctx.type = 'html';
        ctx.body = loginPage(uid, 'Invalid login or password');
        return undefined;
      }
      return finish({ login: { accountId: account.sub } });
    }
    if (details.prompt.name !== 'consent') ctx.throw(400, 'no consent is due');
    return finish({ consent: { grantId: await grantConsent(provider, details) } });
  };
}

// Records "METHOD path status" (with the grant type of token requests) in the "provider" log,
// handing the log the response too (the rig can act once that answer has gone out). The answer
// leaves once the wait that `hold` gives for the line, if any, is over.
function requestLog(log, hold) {
  return async (ctx, next) => {
    let line;
    try {
      await next();
    } finally {
      const grant = ctx.path === PATHS.token && ctx.oidc?.params?.grant_type
        ? ` ${ctx.oidc.params.grant_type}` : '';
      line = `${ctx.method} ${ctx.path}${grant} ${ctx.status}`;
      log('provider', line, ctx.res);
    }
    await hold(line);
  };
}

function idTokenShaping(keys, settings) {
  return async (ctx, next) => {
    await next();
    if (ctx.path === PATHS.token && ctx.status === 200 && ctx.body?.id_token) {
      ctx.body.id_token = reshapeIdToken(ctx.body.id_token, keys, settings);
    }
  };
}

// A Provider for the current keys (the first signs). The rig builds a new one on every key
// rotation; the store and the cookie keys stay, so sessions and tokens survive it.
export function buildProvider({ issuer, keys, cookieKeys, settings, accounts, log, hold }) {
  const configuration = {
    adapter: MemoryStore,
    clients: [CLIENT_ID, APP_CLIENT_ID].map((clientId) => ({
      client_id: clientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      redirect_uris: redirectUris(),
    })),
    jwks: { keys: keys.map((k) => k.jwk) },
    cookies: { keys: cookieKeys },
    routes: PATHS,
    scopes: SCOPES.split(' '),
    claims: {
      openid: ['sub', 'email', 'given_name', 'family_name', 'picture', 'picture_updated_at', 'updated_at'],
    },
    pkce: { required: () => true, methods: ['S256'] },
    features: {
      devInteractions: { enabled: false },
      revocation: { enabled: true },
      rpInitiatedLogout: { enabled: true },
    },
    interactions: { url: (ctx, interaction) => `/interaction/${interaction.uid}` },
    issueRefreshToken: async (ctx, client, source) => client.grantTypeAllowed('refresh_token')
      && source.scopes.has('offline'),
    expiresWithSession: async (ctx, source) => !source.scopes.has('offline'),
    ttl: {
      AccessToken: () => settings.accessTokenTtl,
      AuthorizationCode: 120,
      IdToken: () => settings.idTokenTtl,
      RefreshToken: () => settings.refreshTokenTtl,
      Interaction: 3600,
      Session: 86400,
      Grant: 14 * 86400,
    },
    findAccount: async (ctx, sub) => {
      const account = accounts.bySubject(sub);
      if (!account) return undefined;
      return { accountId: sub, claims: async () => accounts.claims(account) };
    },
    renderError: async (ctx, out) => {
      ctx.type = 'html';
      ctx.body = page('Error', `<pre id="error">${escapeHtml(JSON.stringify(out))}</pre>`);
    },
  };
  const provider = new Provider(issuer, configuration);
  provider.on('server_error', (ctx, error) => log('errors', `${ctx.path}: ${error.stack || error}`));
  provider.use(requestLog(log, hold));
  provider.use(idTokenShaping(keys, settings));
  provider.use(interactions(provider, accounts));
  return provider;
}
