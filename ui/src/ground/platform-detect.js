// Which platform the page runs on: the value the program defines before any
// script, else "android" for an Android user agent, else nothing.
export function detectPlatform(win) {
  const defined = win.__VELMO_PLATFORM__;
  if (typeof defined === 'string' && defined) return defined;
  const agent = win.navigator?.userAgent ?? '';
  return /android/i.test(agent) ? 'android' : '';
}

export const ANDROID_VIEWPORT =
  'width=device-width, initial-scale=1.0, minimum-scale=1.0, maximum-scale=1.0, user-scalable=no, viewport-fit=cover';

// Only the mobile build changes anything; on the desktop the page stays as it is.
export function applyPlatform(win, doc) {
  const platform = detectPlatform(win);
  if (platform !== 'android') return platform;
  doc.documentElement.setAttribute('data-platform', 'android');
  doc.querySelector('meta[name="viewport"]')?.setAttribute('content', ANDROID_VIEWPORT);
  const link = doc.createElement('link');
  link.rel = 'stylesheet';
  link.href = 'android.css';
  doc.head.appendChild(link);
  return platform;
}
