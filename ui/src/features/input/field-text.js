// The input line's text as a plain field would hold it. The line's content is a
// list of pieces: runs of text and emote pictures, each picture standing for its
// code. These functions map between that list, the value and offsets in it.

// Line breaks collapse into one space, as a one-line field would show them.
export function oneLine(text) {
  return String(text ?? '').replace(/(?:\r\n|\r|\n)+/g, ' ');
}

// Text pieces keep their characters except that non-breaking spaces and line
// breaks read as spaces; a picture reads as its code.
export function pieceText(piece) {
  return piece.code !== undefined ? piece.code : piece.text.replace(/[\u00a0\r\n]/g, ' ');
}

export function valueOf(pieces) {
  return pieces.map(pieceText).join('');
}

// Splits a value into runs of white space and of other characters; a run that
// is an animated emote code becomes a picture piece.
export function piecesOf(value, isAnimatedCode) {
  const pieces = [];
  for (const run of oneLine(value).match(/\s+|\S+/gu) ?? []) {
    if (!/\s/u.test(run[0]) && isAnimatedCode(run)) {
      pieces.push({ code: run });
    } else if (pieces.length && pieces[pieces.length - 1].text !== undefined) {
      pieces[pieces.length - 1].text += run;
    } else {
      pieces.push({ text: run });
    }
  }
  return pieces;
}

// Where an offset of the value lies: in which piece and how far into it. An
// offset inside a picture's code lands after the picture.
export function locate(pieces, offset) {
  let rest = Math.max(0, offset);
  for (let i = 0; i < pieces.length; i += 1) {
    const length = pieceText(pieces[i]).length;
    if (pieces[i].code !== undefined) {
      if (rest === 0) return { index: i, inner: 0 };
      if (rest <= length) return { index: i + 1, inner: 0 };
    } else if (rest <= length) {
      return { index: i, inner: rest };
    }
    rest -= length;
  }
  return { index: pieces.length, inner: 0 };
}
