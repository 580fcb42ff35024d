// The product API of the rig: "/v1/product_registrations" for valid bearer tokens, and the
// accounts' profile pictures under "/avatars/<sub>". Both log every request.

import { pictureBytes } from './accounts.js';

const BEARER = /^Bearer (\S+)$/;

const DEFAULT_PRODUCTS = JSON.stringify({
  data: [
    { id: 101, sku: 'ZW-QUELLAN', serial: 'QLN-1111-2222-3333', registered_at: '2026-01-02T10:00:00Z' },
    { id: 102, sku: 'ZW-VESMAR-FX', serial: 'VFX-4444-5555-6666', registered_at: '2026-01-03T11:00:00Z' },
  ],
});

export function defaultProductsAnswer() {
  return { status: 200, contentType: 'application/json', body: DEFAULT_PRODUCTS };
}

function send(res, status, contentType, body, extraHeaders = {}) {
  res.writeHead(status, { 'content-type': contentType, 'content-length': Buffer.byteLength(body),
    'cache-control': 'no-store', ...extraHeaders });
  res.end(body);
}

function unauthorised(res, description) {
  send(res, 401, 'application/json',
    JSON.stringify({ error: 'invalid_token', error_description: description }),
    { 'www-authenticate': `Bearer error="invalid_token", error_description="${description}"` });
}

// A token is good when the provider knows it, it has not expired and it carries the
// "products:write" scope.
async function tokenAccepted(getProvider, authorization) {
  const match = BEARER.exec(authorization || '');
  if (!match) return 'no bearer token';
  const token = await getProvider().AccessToken.find(match[1]);
  if (!token || token.isExpired) return 'token unknown, revoked or expired';
  if (!String(token.scope || '').split(' ').includes('products:write')) return 'token lacks products:write';
  return '';
}

export function apiHandler({ getProvider, accounts, settings, log }) {
  return async (req, res) => {
    const path = new URL(req.url, 'https://127.0.0.1').pathname;
    let status = 404;
    try {
      if (req.method === 'GET' && path === '/v1/product_registrations') {
        const refusal = await tokenAccepted(getProvider, req.headers.authorization);
        if (refusal) {
          status = 401;
          unauthorised(res, refusal);
        } else {
          const answer = settings.products;
          status = answer.status;
          send(res, answer.status, answer.contentType, answer.body);
        }
      } else if (req.method === 'GET' && path.startsWith('/avatars/')) {
        const account = accounts.bySubject(decodeURIComponent(path.slice('/avatars/'.length)));
        if (account?.pictureType) {
          status = 200;
          const bytes = pictureBytes(account.pictureType);
          res.writeHead(200, { 'content-type': account.pictureType, 'content-length': bytes.length });
          res.end(bytes);
        } else {
          send(res, 404, 'text/plain', 'no picture');
        }
        log('picture', `${req.method} ${path} ${status}`);
        return;
      } else {
        send(res, 404, 'application/json', JSON.stringify({ error: 'not_found' }));
      }
    } catch (error) {
      status = 500;
      log('errors', `api ${path}: ${error.stack || error}`);
      if (!res.headersSent) send(res, 500, 'application/json', JSON.stringify({ error: 'server_error' }));
    }
    log('api', `${req.method} ${path} ${status}`);
  };
}
