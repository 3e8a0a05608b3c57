// A small preview above a link or an emote picture under the pointer.
import { BUILD } from '../../ground/build-settings.js';

const EDGE = 8;
const IMAGE_PATH = /\.(?:png|jpe?g|gif|webp)$/i;
// The preview box and the link it shows.
const hover = {
  preview: null,
  target: null,
};

// What a link's preview shows: a picture only for images on the community
// host, the host, and path with query cut to 120 characters.
export function linkPreview(href, communityHost = BUILD.communityHost) {
  let url;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  const rest = `${url.pathname}${url.search}`;
  return {
    image: url.hostname === communityHost && IMAGE_PATH.test(url.pathname) ? url.href : null,
    host: url.hostname,
    path: rest === '' || rest === '/' ? '' : [...rest].slice(0, 120).join(''),
  };
}

export function previewPosition(anchor, size, viewportWidth) {
  const left = Math.max(EDGE, Math.min(anchor.left, viewportWidth - size.width - EDGE));
  const top = anchor.top - size.height - EDGE >= EDGE ? anchor.top - size.height - EDGE : anchor.bottom + EDGE;
  return { left: Math.round(left), top: Math.round(top) };
}

function element() {
  if (!hover.preview) {
    hover.preview = document.createElement('div');
    hover.preview.className = 'chat-preview';
    hover.preview.setAttribute('aria-hidden', 'true');
    hover.preview.hidden = true;
    document.body.append(hover.preview);
  }
  return hover.preview;
}

function place() {
  if (!hover.target || hover.preview.hidden) return;
  const box = hover.preview.getBoundingClientRect();
  const { left, top } = previewPosition(hover.target.getBoundingClientRect(), box, window.innerWidth);
  hover.preview.style.left = `${left}px`;
  hover.preview.style.top = `${top}px`;
}

function part(tag, className, text) {
  const el = document.createElement(tag);
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function show(next) {
  const box = element();
  const parts = [];
  if (next.matches('img.chat-emote')) {
    const img = part('img', 'chat-preview-emote');
    img.src = next.currentSrc || next.src;
    img.alt = '';
    img.addEventListener('load', place, { once: true });
    parts.push(img, part('span', 'chat-preview-host', next.title || next.alt));
  } else {
    const info = linkPreview(next.getAttribute('href'));
    if (!info) return hide();
    if (info.image) {
      const img = part('img', 'chat-preview-image');
      img.src = info.image;
      img.alt = '';
      img.referrerPolicy = 'no-referrer';
      img.addEventListener('load', place, { once: true });
      parts.push(img);
    }
    parts.push(part('span', 'chat-preview-host', info.host));
    if (info.path) parts.push(part('span', 'chat-preview-url', info.path));
  }
  hover.target = next;
  box.replaceChildren(...parts);
  box.hidden = false;
  place();
  return undefined;
}

function hide() {
  hover.target = null;
  if (hover.preview) hover.preview.hidden = true;
}

export function attachHoverPreview(view) {
  view.addEventListener('mouseover', function previewUnderPointer(event) {
    const next = event.target.closest?.('a.chat-link, img.chat-emote');
    if (next === hover.target) return;
    if (next && view.contains(next)) show(next);
    else hide();
  });
  view.addEventListener('mouseleave', hide);
  view.addEventListener('scroll', hide, { passive: true });
}
