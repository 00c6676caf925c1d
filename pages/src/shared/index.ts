// The shared module of both pages.
import '../../styles/shared.css';

export * from './bridge';
