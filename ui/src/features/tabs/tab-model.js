// How a tab presents itself in the tab bar: prefix, label, title and badge.
import { SERVER_TAB } from '../../model/constants.js';
import { isChannelName } from '../../model/state.js';

export function tabPresentation(name, tab, isCurrent) {
  const server = name === SERVER_TAB;
  const channel = isChannelName(name);
  const unread = server || isCurrent ? 0 : tab.unread;
  const mentions = server || isCurrent ? 0 : tab.mentions;
  const alerts = server || isCurrent ? 0 : tab.alerts;
  const classes = ['channel-tab'];
  if (isCurrent) classes.push('active');
  if (!server && !channel) classes.push('is-pm');
  if (unread > 0) classes.push('has-unread');
  if (mentions > 0) classes.push('has-mention');
  if (alerts > 0) classes.push('has-alert');

  const label = server ? '' : channel ? name.slice(1) : name;
  const mentionPart = mentions > 0 ? `${mentions} Erwähnung${mentions === 1 ? '' : 'en'}` : null;
  const alertPart = alerts > 0 ? `${alerts} Nick-Alarm${alerts === 1 ? '' : 'e'}` : null;
  const unreadPart = unread > 0 ? `${unread} ungelesene Nachrichten` : null;
  const title = server ? 'Servermeldungen' : [label, unreadPart, mentionPart, alertPart].filter(Boolean).join(' · ');

  const badges = [];
  if (unread > 0 && !mentions && !alerts)
    badges.push({ kind: 'unread-badge', text: String(unread), title: unreadPart });
  if (mentions > 0) badges.push({ kind: 'mention-badge', text: `@ ${mentions}`, title: mentionPart });
  if (alerts > 0) badges.push({ kind: 'alert-badge', text: `! ${alerts}`, title: alertPart });

  return {
    classes,
    prefix: server ? 'ℹ' : channel ? '#' : '💬',
    label,
    title,
    badges,
  };
}

// Tabs the user arranged come first in their saved order; the others follow in
// the order they were opened.
export function orderedTabNames(openNames, channelOrder) {
  const order = Array.isArray(channelOrder) ? channelOrder : [];
  const rank = (name) => {
    const at = order.indexOf(name);
    return at < 0 ? order.length : at;
  };
  return openNames
    .map((name, opened) => ({ name, opened, key: rank(name) }))
    .sort((a, b) => a.key - b.key || a.opened - b.opened)
    .map((t) => t.name);
}

// Where a dragged tab goes: before the first other tab whose middle lies right
// of the pointer, or at the end (null).
export function dropTarget(pointerX, others) {
  return others.find((t) => t.middle > pointerX)?.name ?? null;
}
