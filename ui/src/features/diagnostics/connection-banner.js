// The banner at the foot of the chat that reports the current connection
// attempt: accent-framed for progress, red for an error. Clicking its text opens
// the diagnostics panel; the cross only hides it. The style sheet keeps it out
// of sight while the settings dialog is open.
export const SETTLED_HIDE_MS = 3000;

export function createConnectionBanner(doc, { openPanel }) {
  const banner = doc.createElement('div');
  banner.id = 'connectionProblem';
  banner.className = 'connection-problem';
  banner.setAttribute('role', 'status');
  banner.hidden = true;
  const text = doc.createElement('button');
  text.type = 'button';
  text.className = 'connection-problem-text';
  const close = doc.createElement('button');
  close.type = 'button';
  close.className = 'connection-problem-close';
  close.title = 'Hinweis schließen';
  close.setAttribute('aria-label', 'Hinweis schließen');
  close.textContent = '×';
  banner.append(text, close);

  // Above the input area, across the chat column; without it at the very end.
  const anchor = doc.getElementById('replyBar') ?? doc.querySelector('.input-bar');
  if (anchor?.parentNode) anchor.parentNode.insertBefore(banner, anchor);
  else doc.body.append(banner);

  let hideTimer = null;
  const cancelHide = () => {
    clearTimeout(hideTimer);
    hideTimer = null;
  };
  const hide = () => {
    cancelHide();
    banner.hidden = true;
  };

  text.addEventListener('click', function openDiagnostics() {
    hide();
    openPanel();
  });
  close.addEventListener('click', hide);

  return {
    element: banner,
    // A new report replaces any pending hide: an error shown after a settled
    // login must not vanish with the login's banner.
    show(message, { error = false, hideAfter = 0 } = {}) {
      cancelHide();
      text.textContent = `${message} · Diagnose öffnen`;
      banner.classList.toggle('is-error', error);
      banner.hidden = false;
      if (hideAfter > 0) hideTimer = setTimeout(hide, hideAfter);
    },
    settle() {
      banner.classList.remove('is-error');
    },
    cancelHide,
    hide,
  };
}
