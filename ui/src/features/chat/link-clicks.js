// Links in the chat never navigate the page: the system browser opens them.
import { openUrl, errorText } from '../../ground/commands.js';

export function installLinkClicks(view, reportFailure) {
  view.addEventListener('click', function openChatLink(event) {
    const target = event.target.closest?.('a.chat-link, .chat-inline-img');
    if (!target || !view.contains(target)) return;
    event.preventDefault();
    const url = target.matches('a') ? target.getAttribute('href') : target.dataset.url;
    openUrl(url).catch(function linkFailed(error) {
      reportFailure(`❌ Link konnte nicht geöffnet werden: ${errorText(error)}`);
    });
  });
}
