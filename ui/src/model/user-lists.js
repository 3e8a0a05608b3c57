// The user list of a tab as the core last sent it, with its index by nick.
import { state, addChannelToState } from './state.js';

function isUserEntry(user) {
  return user && typeof user === 'object' && typeof user.nick === 'string' && user.nick !== '';
}

// The signature of a list for row decoration: nick and prefix of every entry.
export function decorSignature(users) {
  return users
    .map((u) => `${u.nick}|${u.prefix ?? ''}`)
    .sort()
    .join('\n');
}

// What the drawn list shows of each entry, in the core's order.
function listSignature(users) {
  return users.map((u) => `${u.nick}|${u.prefix ?? ''}|${u.away ? 1 : 0}`).join('\n');
}

// Replaces a channel's list. Returns whether the drawn list must change
// (`redraw`) and whether row decoration must be redone (`redecorate`): the core
// sends the whole list again for every change in a channel, often unchanged.
export function replaceUserList(channel, users, openTab = addChannelToState) {
  const tab = state.channels.get(channel) ?? openTab(channel);
  const before = listSignature(tab.users);
  tab.users = Array.isArray(users) ? users.filter(isUserEntry) : [];
  tab.userMap = new Map(tab.users.map((u) => [u.nick.toLowerCase(), u]));
  const redraw = listSignature(tab.users) !== before;
  const signature = decorSignature(tab.users);
  if (signature === tab.decorSig) return { redraw, redecorate: false };
  tab.decorSig = signature;
  return { redraw, redecorate: true };
}

export function isTeamMember(user) {
  return ['~', '&', '@', '%'].includes(user?.prefix);
}

export function isVoice(user) {
  return user?.prefix === '+';
}

// Team members, then voice, then everyone else; by nick in German order inside.
export function sortedUsers(users) {
  const rank = (u) => (isTeamMember(u) ? 3 : isVoice(u) ? 2 : 1);
  const collator = new Intl.Collator('de');
  return [...users].sort((a, b) => rank(b) - rank(a) || collator.compare(a.nick, b.nick));
}
