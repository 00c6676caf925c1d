// Looking at another pet by its public code and leaving a like or a greeting
// in its mailbox.
import { api, CARE_ACTIONS, type PublicVisit } from '../../shared';
import { byId, setHidden, setText, takeCodeInput } from '../dom';
import { onSend } from '../sending';
import { hubState } from '../state';
import { errorMessage, toast } from '../toast';

export const FRIEND_CODE_IN_VISIT_FIELD =
  'Das ist ein Freundes-Code (FRD-…). Bitte unten bei „Freunde (Desktop-Gäste)“ einfügen – zum Besuchen & Briefkasten wird ein PUB-…-Code benötigt.';

function visitText(pet: PublicVisit): string {
  const rest = `${pet.pack_id} (${pet.color_variant}), Lv.${pet.level} · Status: ${pet.status}`;
  return pet.pet_name ? `${pet.pet_name} (${pet.pub_code}): ${rest}` : `${pet.pub_code}: ${rest}`;
}

export async function visitPublicPet(): Promise<void> {
  const code = takeCodeInput('visitCodeInput');
  if (!code) return;
  if (code.startsWith('FRD-')) {
    setText('visitResult', FRIEND_CODE_IN_VISIT_FIELD);
    toast(FRIEND_CODE_IN_VISIT_FIELD);
    setHidden('mailboxSendBox', true);
    return;
  }
  try {
    const pet = await api.visitPub(code);
    hubState.visitedPubCode = String(pet.pub_code ?? '');
    setText('visitResult', visitText(pet));
    setHidden('mailboxSendBox', false);
    toast(`Besuch geladen: ${pet.pet_name || pet.pub_code}`);
  } catch (err) {
    const message = errorMessage(err);
    setText('visitResult', `Fehler: ${message}`);
    setHidden('mailboxSendBox', true);
    toast(message);
  }
}

function senderLabel(): string {
  return hubState.currentRun?.pet_name ?? '';
}

async function leaveInMailbox(kind: 'like' | 'greeting', payload: string, success: string): Promise<void> {
  if (!hubState.visitedPubCode) return;
  try {
    await api.sendMailbox(hubState.visitedPubCode, kind, payload, senderLabel());
    toast(success);
  } catch (err) {
    toast(errorMessage(err));
  }
}

export function sendLike(): Promise<void> {
  return leaveInMailbox('like', '', `Like (+${CARE_ACTIONS.like.xp} XP Boost) in den Briefkasten gelegt!`);
}

export function sendGreeting(): Promise<void> {
  const text = (byId<HTMLInputElement>('mailboxMsgInput')?.value ?? '').trim();
  return leaveInMailbox('greeting', text, 'Gruß gesendet!');
}

export function bindPublicVisitButtons(): void {
  onSend('btnVisitPub', 'visitPub', visitPublicPet);
  onSend('btnSendLike', 'mailbox:like', sendLike);
  onSend('btnSendGreeting', 'mailbox:greeting', sendGreeting);
}
