// Puts the user menu on the page and opens it from chat rows; a click on a
// row's nick addresses that nick in the input line.
import { attachUserMenu, openUserContextMenu } from './user-menu.js';
import { attachChatContextMenu, attachNickClicks } from './chat-context-menu.js';

// The openers come from the features that own the profile card and the greeting
// box; `addressNick(nick)` writes the nick into the input line.
export function attachMenus(doc, { openProfileCard, openGreetingBox, addressNick }) {
  const view = doc.getElementById('chatContainer');
  attachUserMenu(doc.getElementById('userContextMenu'), { openProfileCard, openGreetingBox });
  attachChatContextMenu(view, openUserContextMenu);
  attachNickClicks(view, addressNick);
}
