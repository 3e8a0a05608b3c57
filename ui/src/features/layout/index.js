// Applying the media area, user list fold and interface scale; at start, the
// quick media switches, the two resizers and the list of system fonts.
import { attachQuickMedia } from './quick-media.js';
import { setupSidebarResizer, setupStreamResizer } from './resizers.js';
import { loadSystemFonts } from './system-fonts.js';

export {
  applyLayoutSettings,
  applyMediaPosition,
  applyMediaVisibility,
  applyOrientation,
  onMediaVisibility,
} from './media-layout.js';
export { applyUserListCollapsed } from './quick-media.js';
export { applyUiScale } from './ui-scale.js';

// `fontFamily` is the stored choice, selected once the font list is filled.
export function attachLayout(fontFamily) {
  attachQuickMedia();
  setupSidebarResizer();
  setupStreamResizer();
  loadSystemFonts(fontFamily);
}
