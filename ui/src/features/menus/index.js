// Menu keys and the user menu's entries other menus share.
export { handleMenuKey, menuItems } from './menu-keys.js';
export { closeUserContextMenu, openQuery } from './user-menu.js';
