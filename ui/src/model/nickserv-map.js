// The NickServ passwords the core identifies with: the stored map plus the
// password of the chosen nick, keyed by the nick as it is sent.
import { sanitizeIrcNick } from './nick.js';

const isMap = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function buildNickservMap(settings) {
  const map = {};
  const stored = settings?.nickservPasswords;
  // Only text entries: the core rejects a map with anything else in it.
  if (isMap(stored)) {
    for (const [nick, password] of Object.entries(stored)) if (typeof password === 'string') map[nick] = password;
  }
  const nick = typeof settings?.directNick === 'string' ? settings.directNick.trim() : '';
  const password = typeof settings?.directPass === 'string' ? settings.directPass : '';
  if (nick && password) map[sanitizeIrcNick(nick).toLowerCase()] = password;
  return map;
}
