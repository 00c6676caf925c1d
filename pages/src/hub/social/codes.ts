// The run's public code and friend code, and replacing them.
import { api } from '../../shared';
import { setText } from '../dom';
import { onSend } from '../sending';
import { errorMessage, toast } from '../toast';

type CodeTarget = 'pub' | 'friend';

const CODE_TEXTS: Record<CodeTarget, { element: string; done: string; failed: string }> = {
  pub: { element: 'pubCodeVal', done: 'Öffentlicher Code rotiert.', failed: 'Öffentlicher Code nicht rotiert: ' },
  friend: { element: 'friendCodeVal', done: 'Freundes-Code rotiert.', failed: 'Freundes-Code nicht rotiert: ' },
};

export async function rotateCode(target: CodeTarget): Promise<void> {
  const texts = CODE_TEXTS[target];
  try {
    const reply = await api.rotateCode(target);
    setText(texts.element, String(reply.new_code ?? ''));
    toast(texts.done);
  } catch (err) {
    // The shown code stays; the user learns that it is still the old one.
    toast(texts.failed + errorMessage(err));
  }
}

export function bindCodeButtons(): void {
  onSend('btnRotatePub', 'rotate:pub', () => rotateCode('pub'));
  onSend('btnRotateFriend', 'rotate:friend', () => rotateCode('friend'));
}
