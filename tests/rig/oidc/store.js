// Storage for the provider's models (grants, codes, tokens, sessions, interactions). One Map
// outlives every Provider instance the rig builds, so a key rotation or a stop/start keeps the
// signed-in sessions and the issued tokens, as a real server would. With a store file
// (persistTo, for `make run`) the Map and the rig's own state (persisted) are also written to
// disk after every change and read back at the next start, so a restarted rig still knows its
// users; without one (the tests) every rig starts empty.

import fs from 'node:fs';
import path from 'node:path';

const entries = new Map(); // "Model:id" -> { payload, expiresAt (ms) }
let storeFile = '';
let extra = {};

function save() {
  if (!storeFile) return;
  const now = Date.now();
  const live = [...entries].filter(([, entry]) => !entry.expiresAt || entry.expiresAt > now);
  const part = `${storeFile}.part`;
  fs.writeFileSync(part, JSON.stringify({ extra, entries: live }), { mode: 0o600 });
  fs.renameSync(part, storeFile);
}

// Reads the store file (when it exists) and keeps writing it from now on; returns the rig's
// own state saved with it ({} at the first start).
export function persistTo(file) {
  storeFile = file;
  fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
  try {
    const saved = JSON.parse(fs.readFileSync(file, 'utf8'));
    for (const [k, entry] of saved.entries || []) entries.set(k, entry);
    extra = saved.extra || {};
  } catch (error) {
    if (error.code !== 'ENOENT') process.stderr.write(`store ${file} not read (${error.message}): starting empty\n`);
  }
  return extra;
}

// The rig's own state to keep beside the models (keys, ports); written at once.
export function persisted(state) {
  extra = state;
  save();
}

const key = (model, id) => `${model}:${id}`;

function live(entry) {
  if (!entry) return undefined;
  if (entry.expiresAt && entry.expiresAt <= Date.now()) return undefined;
  return entry.payload;
}

export class MemoryStore {
  constructor(model) {
    this.model = model;
  }

  async upsert(id, payload, expiresIn) {
    const expiresAt = expiresIn ? Date.now() + expiresIn * 1000 : 0;
    entries.set(key(this.model, id), { payload: { ...payload }, expiresAt });
    save();
  }

  async find(id) {
    return live(entries.get(key(this.model, id)));
  }

  async findByUid(uid) {
    for (const [k, entry] of entries) {
      if (k.startsWith(`${this.model}:`) && entry.payload.uid === uid) return live(entry);
    }
    return undefined;
  }

  async findByUserCode(userCode) {
    for (const [k, entry] of entries) {
      if (k.startsWith(`${this.model}:`) && entry.payload.userCode === userCode) return live(entry);
    }
    return undefined;
  }

  async consume(id) {
    const entry = entries.get(key(this.model, id));
    if (entry) entry.payload.consumed = Math.floor(Date.now() / 1000);
    save();
  }

  async destroy(id) {
    entries.delete(key(this.model, id));
    save();
  }

  async revokeByGrantId(grantId) {
    revokeGrant(grantId);
  }
}

// Drops a grant and every code and token issued under it, whatever the model.
export function revokeGrant(grantId) {
  for (const [k, entry] of entries) {
    if (entry.payload.grantId === grantId || k === key('Grant', grantId)) entries.delete(k);
  }
  save();
}

// Revokes every grant of one account (all accounts when accountId is empty); returns how many.
export function revokeGrantsOf(accountId) {
  const grants = [];
  for (const [k, entry] of entries) {
    if (k.startsWith('Grant:') && (!accountId || entry.payload.accountId === accountId)) {
      grants.push(k.slice('Grant:'.length));
    }
  }
  grants.forEach(revokeGrant);
  return grants.length;
}
