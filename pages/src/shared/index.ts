// The shared module of both pages.
import '../../styles/shared.css';

export * from './bridge';
export * from './apiTypes';
export * from './packTypes';
export * from './store';
export * from './switches';
export * from './apiClient';
export * from './actionId';
export * from './offlineQueue';
export * from './avatar';
export * from './wornItems';
export * from './sound';
export * from './careActions';
export * from './particles';
export * from './bubble';
export * from './obsDocument';
export { finiteOr, itemFileUrl, packFileUrl } from './packLoaders';
