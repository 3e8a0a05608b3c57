// The names a row's mentions are looked for: the nicks of a tab's user list and
// the own nick, in lower case.

const cachedFor = { users: null, own: null, names: new Set() };

// Rebuilt only when the user list object or the own nick changes, so a render of
// a whole tab builds the set once.
export function knownNames(users, ownNick) {
  const list = users ?? null;
  const own = ownNick || '';
  if (cachedFor.users !== list || cachedFor.own !== own) {
    const names = new Set();
    for (const user of list ?? []) if (user?.nick) names.add(String(user.nick).toLowerCase());
    if (own) names.add(own.toLowerCase());
    Object.assign(cachedFor, { users: list, own, names });
  }
  return cachedFor.names;
}
