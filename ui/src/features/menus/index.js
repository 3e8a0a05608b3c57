// Attaching the menus, menu keys and the user menu's entries other menus share.
export { attachMenus } from './attach.js';
export { handleMenuKey, menuItems } from './menu-keys.js';
export { closeUserContextMenu, openQuery, openUserContextMenu } from './user-menu.js';
export { holdTitles } from './held-titles.js';
