// Where a menu opened at the pointer goes so that it stays inside the window,
// 10 pixels from every edge.
export const MENU_MARGIN = 10;
export const MENU_FALLBACK_SIZE = Object.freeze({ width: 205, height: 400 });

export function menuPosition(x, y, size, viewport) {
  const width = size.width || MENU_FALLBACK_SIZE.width;
  const height = size.height || MENU_FALLBACK_SIZE.height;
  let left = x;
  let top = y;
  if (x + width > viewport.width - MENU_MARGIN) left = Math.max(MENU_MARGIN, x - width);
  if (y + height > viewport.height - MENU_MARGIN) top = Math.max(MENU_MARGIN, viewport.height - MENU_MARGIN - height);
  return { left, top };
}
