// The window's zoom. The core zooms the whole web view; the page remembers the
// last value the core confirmed so it asks only for a change.
import { setUiZoom } from '../../ground/commands.js';

// The zoom in percent that the core confirmed last.
const zoomLevel = {
  applied: 100,
};

export async function applyUiScale(value) {
  const parsed = Number.parseInt(value, 10);
  const percent = Number.isNaN(parsed) ? 100 : parsed;
  if (percent === zoomLevel.applied) return;
  try {
    await setUiZoom(percent / 100);
    zoomLevel.applied = percent;
  } catch (error) {
    console.warn('Skalierung fehlgeschlagen:', error);
  }
}
