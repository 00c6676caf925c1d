// Small DOM helpers of the hub. Text from the game server or other users
// always goes in through textContent, never as markup.
//   setText('hubToast', 'Bereit.');

export function byId<T extends HTMLElement = HTMLElement>(id: string): T | null {
  return document.getElementById(id) as T | null;
}

export function setText(id: string, text: string): void {
  const el = byId(id);
  if (el) el.textContent = text;
}

export function setHidden(id: string, hidden: boolean): void {
  byId(id)?.classList.toggle('hidden', hidden);
}

export function setDisabled(id: string, disabled: boolean): void {
  const el = byId<HTMLButtonElement>(id);
  if (el) el.disabled = disabled;
}

/** A new element holding the given text as text. */
export function textElement<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  text: string,
  className?: string,
): HTMLElementTagNameMap[K] {
  const el = document.createElement(tag);
  el.textContent = text;
  if (className) el.className = className;
  return el;
}

/** Appends a bold part followed by plain text to a parent. */
export function appendBoldThenText(parent: HTMLElement, bold: string, rest: string): void {
  parent.append(textElement('strong', bold), document.createTextNode(rest));
}

export function onClick(id: string, handler: () => unknown): void {
  byId(id)?.addEventListener('click', () => {
    void handler();
  });
}

export function onChange(id: string, handler: () => unknown): void {
  byId(id)?.addEventListener('change', () => {
    void handler();
  });
}

/** The trimmed, upper-cased value of a text field, written back into it. */
export function takeCodeInput(id: string): string {
  const input = byId<HTMLInputElement>(id);
  if (!input) return '';
  const code = input.value.trim().toUpperCase();
  input.value = code;
  return code;
}
