// In-memory storage for the provider's models (grants, codes, tokens, sessions, interactions).
// One Map outlives every Provider instance the rig builds, so a key rotation or a stop/start
// keeps the signed-in sessions and the issued tokens, as a real server would.

const entries = new Map(); // "Model:id" -> { payload, expiresAt (ms) }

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
  }

  async destroy(id) {
    entries.delete(key(this.model, id));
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
