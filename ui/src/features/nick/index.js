// The own nick's menu and dialog in the header.
import { attachNickMenu } from './nick-menu.js';
import { attachNickDialog } from './nick-dialog.js';

export function attachNick() {
  attachNickMenu();
  attachNickDialog();
}
