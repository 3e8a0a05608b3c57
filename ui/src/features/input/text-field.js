// The editable input line with the interface of a plain text field: value,
// selection offsets and placeholder. Emote pictures inside it count as their codes.
import { oneLine, valueOf, piecesOf, locate } from './field-text.js';

// The line's content as pieces: text nodes as text, pictures as their code,
// line-break elements as nothing, other elements by their content.
function piecesIn(root) {
  const pieces = [];
  const walk = (node) => {
    for (const child of node.childNodes) {
      if (child.nodeType === Node.TEXT_NODE) {
        pieces.push({ text: child.data, node: child });
      } else if (child.nodeName === 'IMG') {
        pieces.push({ code: child.dataset.code ?? child.alt ?? '', node: child });
      } else if (child.nodeType === Node.ELEMENT_NODE && child.nodeName !== 'BR') {
        walk(child);
      }
    }
  };
  walk(root);
  return pieces;
}

export function createTextField(element, { isAnimatedCode = () => false, pictureSrc = () => '' } = {}) {
  const doc = element.ownerDocument;

  // Length of the serialised content from the start of the line to a boundary:
  // every piece that lies wholly before it counts, and the text node holding it
  // counts up to the boundary.
  function offsetOf(container, offset) {
    if (!element.contains(container)) return null;
    const point = doc.createRange();
    point.setStart(container, offset);
    let length = 0;
    for (const piece of piecesIn(element)) {
      const { node } = piece;
      if (node === container) return length + offset;
      const end =
        piece.code !== undefined
          ? point.comparePoint(node.parentNode, Array.prototype.indexOf.call(node.parentNode.childNodes, node) + 1)
          : point.comparePoint(node, node.length);
      if (end > 0) return length;
      length += piece.code !== undefined ? piece.code.length : node.length;
    }
    return length;
  }

  function selectionOffsets() {
    const selection = doc.getSelection();
    const whole = field.value.length;
    if (!selection || selection.rangeCount === 0) return [whole, whole];
    const range = selection.getRangeAt(0);
    const start = offsetOf(range.startContainer, range.startOffset);
    const end = offsetOf(range.endContainer, range.endOffset);
    return [start ?? whole, end ?? whole];
  }

  function boundaryAt(offset) {
    const pieces = piecesIn(element);
    const { index, inner } = locate(pieces, offset);
    if (index >= pieces.length) return [element, element.childNodes.length];
    const { node } = pieces[index];
    if (node.nodeType === Node.TEXT_NODE) return [node, Math.min(inner, node.length)];
    const parent = node.parentNode;
    return [parent, Array.prototype.indexOf.call(parent.childNodes, node)];
  }

  const field = {
    element,
    pasting: false,
    get value() {
      return valueOf(piecesIn(element));
    },
    set value(text) {
      const nodes = piecesOf(oneLine(text), isAnimatedCode).map((piece) => {
        if (piece.text !== undefined) return doc.createTextNode(piece.text);
        const img = doc.createElement('img');
        img.className = 'input-emote';
        img.src = pictureSrc(piece.code);
        img.alt = piece.code;
        img.title = piece.code;
        img.dataset.code = piece.code;
        img.draggable = false;
        return img;
      });
      element.replaceChildren(...nodes);
    },
    get selectionStart() {
      return selectionOffsets()[0];
    },
    get selectionEnd() {
      return selectionOffsets()[1];
    },
    setSelectionRange(start, end = start) {
      const selection = doc.getSelection();
      if (!selection) return;
      const range = doc.createRange();
      range.setStart(...boundaryAt(start));
      range.setEnd(...boundaryAt(Math.max(start, end)));
      selection.removeAllRanges();
      selection.addRange(range);
    },
    get placeholder() {
      return element.dataset.placeholder ?? '';
    },
    set placeholder(text) {
      element.dataset.placeholder = text;
      element.setAttribute('aria-placeholder', text);
    },
    focus() {
      element.focus();
    },
    // Inserts text at the selection as if typed.
    insertText(text) {
      const [start, end] = selectionOffsets();
      const value = field.value;
      field.value = value.slice(0, start) + text + value.slice(end);
      field.setSelectionRange(start + text.length);
    },
  };

  element.addEventListener('paste', function pastePlainText(event) {
    event.preventDefault();
    const text = oneLine(event.clipboardData?.getData('text/plain') ?? '');
    if (!text) return;
    // execCommand keeps the browser's undo history and fires a real input event,
    // which the line's handlers see as a paste.
    field.pasting = true;
    try {
      if (!doc.execCommand('insertText', false, text)) field.insertText(text);
    } finally {
      field.pasting = false;
    }
  });
  element.addEventListener('drop', (event) => event.preventDefault());
  element.addEventListener('input', function dropStrayBreaks() {
    if (!element.textContent && !element.querySelector('img')) element.replaceChildren();
  });

  return field;
}
