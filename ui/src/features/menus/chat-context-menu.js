// A right click on a chat row with a nick, or on a mention mark, opens the user
// menu for that nick, with the selected text or the row's text to copy.
import { state } from '../../model/state.js';
import { messageOfRow } from '../chat/index.js';

export function attachChatContextMenu(view, openMenu) {
  view.addEventListener('contextmenu', function openForRow(event) {
    const mark = event.target.closest('.msg-mention[data-nick]');
    const row = event.target.closest('.chat-msg');
    const nick = mark?.dataset.nick ?? row?.dataset.nick;
    if (!nick) return;
    const tab = state.channels.get(state.currentChannel);
    const user = tab?.userMap.get(nick.toLowerCase()) ?? { nick, prefix: '', away: false, host: '' };
    const selected = view.ownerDocument.getSelection()?.toString() ?? '';
    const rowText = (row && messageOfRow(row)?.text) ?? row?.querySelector('.msg-text')?.textContent ?? '';
    openMenu(event, user, { text: selected || rowText });
  });
}

// A click on a nick or a mention addresses that nick, unless the user is
// selecting text.
export function attachNickClicks(view, addressNick) {
  view.addEventListener('click', function addressClickedNick(event) {
    const target = event.target.closest('.msg-nick[data-nick], .msg-mention[data-nick]');
    if (!target || !view.contains(target)) return;
    if (view.ownerDocument.getSelection()?.toString()) return;
    addressNick(target.dataset.nick);
  });
}
