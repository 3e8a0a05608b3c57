// The first picture link of a line (https only), shown under the text when the
// user asked for inline pictures.
const IMAGE_LINK = /https:\/\/[^\s<>"']+\.(?:png|jpe?g|gif|webp)(?:\?[^\s<>"']*)?/i;

export function findInlineImage(text) {
  const clean = String(text ?? '').replace(/[\x00-\x1f]/g, ' ');
  const match = IMAGE_LINK.exec(clean);
  if (!match) return null;
  try {
    const url = new URL(match[0]);
    return url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}
