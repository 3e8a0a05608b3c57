// Reordering tabs by dragging them. A press arms the drag; it begins after 6
// pixels of horizontal movement, so that a small wobble stays a click.
import { currentSettings, changeSettings, persistConfigToFileAndStorage } from '../../model/settings.js';
import { dropTarget } from './tab-model.js';

export const DRAG_THRESHOLD_PX = 6;
export const EDGE_ZONE_PX = 30;
export const EDGE_SCROLL_PX = 14;

// The drag under way, and whether the click that ends it is to be ignored.
const pointer = {
  drag: null,
  swallowClick: false,
};

export function isDragging() {
  return pointer.drag?.started === true;
}

export function clickSwallowed() {
  return pointer.swallowClick;
}

export function attachTabDrag(container, { rebuild }) {
  const win = container.ownerDocument.defaultView;
  const scroller = () => container.closest('.tab-bar') ?? container;

  function onMove(event) {
    if (!pointer.drag) return;
    if (!pointer.drag.tab.isConnected) {
      finish(false);
      return;
    }
    if (!pointer.drag.started) {
      if (Math.abs(event.clientX - pointer.drag.startX) < DRAG_THRESHOLD_PX) return;
      pointer.drag.started = true;
      pointer.drag.tab.classList.add('dragging');
      container.ownerDocument.body.classList.add('tab-dragging');
    }
    const box = scroller().getBoundingClientRect();
    if (event.clientX < box.left + EDGE_ZONE_PX) scroller().scrollLeft -= EDGE_SCROLL_PX;
    else if (event.clientX > box.right - EDGE_ZONE_PX) scroller().scrollLeft += EDGE_SCROLL_PX;
    const others = [...container.querySelectorAll('.channel-tab')]
      .filter((t) => t !== pointer.drag.tab)
      .map((t) => {
        const r = t.getBoundingClientRect();
        return { name: t.dataset.target, middle: r.left + r.width / 2, el: t };
      });
    const before = dropTarget(event.clientX, others);
    const beforeEl = before === null ? null : others.find((t) => t.name === before).el;
    if (pointer.drag.tab.nextElementSibling !== beforeEl) container.insertBefore(pointer.drag.tab, beforeEl);
  }

  function finish(released) {
    win.removeEventListener('mousemove', onMove);
    win.removeEventListener('mouseup', onUp);
    const was = pointer.drag;
    pointer.drag = null;
    if (!was?.started) return;
    was.tab.classList.remove('dragging');
    container.ownerDocument.body.classList.remove('tab-dragging');
    if (!released) {
      rebuild();
      return;
    }
    // The click that follows the release must not switch tabs.
    pointer.swallowClick = true;
    setTimeout(() => {
      pointer.swallowClick = false;
    }, 0);
    changeSettings({ channelOrder: [...container.querySelectorAll('.channel-tab')].map((t) => t.dataset.target) });
    persistConfigToFileAndStorage();
    rebuild();
  }

  function onUp() {
    finish(true);
  }

  container.addEventListener('mousedown', function armDrag(event) {
    const tab = event.target.closest('.channel-tab');
    if (event.button !== 0 || !tab || event.target.closest('.btn-tab-close')) return;
    pointer.drag = { tab, startX: event.clientX, started: false };
    win.addEventListener('mousemove', onMove);
    win.addEventListener('mouseup', onUp);
  });
}
