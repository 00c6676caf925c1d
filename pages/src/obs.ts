// The browser-source page (obs.html), which streaming software loads from the
// program's local server: the pet and its guests as the overlay draws them,
// mirrored from the state document. Built into one HTML text for an engine
// as old as Chromium 103 (vite.obs.config.ts).
import '../styles/obs.css';
import './obs/dom';
import { pollObsState } from './obs/poll';

pollObsState();
