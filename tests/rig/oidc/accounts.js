// Test accounts of the provider and their profile pictures. The picture is served by the
// product API's server; switching its type bumps picture_updated_at, as the real service does
// when a user uploads a new picture.

const PICTURES = {
  'image/png': 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAEklEQVR4AWI64KDwH4SZGKAAAAAA//87TTs4AAAABklEQVQDADjwBEO9gB3eAAAAAElFTkSuQmCC',
  'image/gif': 'R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7',
  'image/jpeg': '/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCj/wAARCAACAAIDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAABgf/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCYAFFNf//Z',
};

export const PICTURE_TYPES = Object.keys(PICTURES);

export function pictureBytes(type) {
  return PICTURES[type] ? Buffer.from(PICTURES[type], 'base64') : Buffer.alloc(0);
}

const BASE_TIME = 1767225600; // 2026-01-01T00:00:00Z

const DEFAULT_ACCOUNTS = [
  { login: 'alice', password: 'alice-password', sub: 'a1b2c3d4-0001-4000-8000-000000000001',
    email: 'alice@example.test', given_name: 'Alice', family_name: 'Archer', pictureType: 'image/png' },
  { login: 'bob', password: 'bob-password', sub: 'a1b2c3d4-0002-4000-8000-000000000002',
    email: 'bob@example.test', given_name: 'Bob', family_name: 'Baker', pictureType: 'image/jpeg' },
  { login: 'carol', password: 'carol-password', sub: 'a1b2c3d4-0003-4000-8000-000000000003',
    email: 'carol@example.test', given_name: 'Carol', family_name: 'Cole', pictureType: '' },
];

export class Accounts {
  constructor(pictureBase) {
    this.pictureBase = pictureBase; // "https://127.0.0.1:PORT/avatars/"
    this.reset();
  }

  reset() {
    this.bySub = new Map();
    for (const account of DEFAULT_ACCOUNTS) {
      this.bySub.set(account.sub, {
        ...account, extra: {}, updated_at: BASE_TIME, picture_updated_at: BASE_TIME,
      });
    }
  }

  list() {
    return [...this.bySub.values()].map((a) => ({ login: a.login, password: a.password, sub: a.sub }));
  }

  bySubject(sub) {
    return this.bySub.get(sub);
  }

  byLogin(login) {
    return [...this.bySub.values()].find((a) => a.login === login);
  }

  // Whatever a test names: a login or a subject.
  find(who) {
    return this.bySubject(who) || this.byLogin(who);
  }

  authenticate(login, password) {
    const account = this.byLogin(login);
    return account && account.password === password ? account : undefined;
  }

  // A new picture type ("" for none); the change time moves on by one second each time so that
  // two switches within one second still count as two changes.
  setPicture(account, type) {
    if (type && !PICTURES[type]) throw new Error(`unknown picture type ${type}`);
    account.pictureType = type;
    account.picture_updated_at = Math.max(account.picture_updated_at + 1, Math.floor(Date.now() / 1000));
  }

  pictureUrl(account) {
    return account.pictureType ? `${this.pictureBase}${account.sub}` : '';
  }

  claims(account) {
    return {
      sub: account.sub,
      email: account.email,
      given_name: account.given_name,
      family_name: account.family_name,
      picture: this.pictureUrl(account),
      picture_updated_at: account.picture_updated_at,
      updated_at: account.updated_at,
      ...account.extra,
    };
  }
}
