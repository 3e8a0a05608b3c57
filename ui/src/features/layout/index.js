// Applying the media area, user list fold and interface scale.
export {
  applyLayoutSettings,
  applyMediaPosition,
  applyMediaVisibility,
  applyOrientation,
  onMediaVisibility,
} from './media-layout.js';
export { applyUserListCollapsed } from './quick-media.js';
export { applyUiScale } from './ui-scale.js';
