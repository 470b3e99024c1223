// The interface's one translation instance, bound to the rendering layer.
import { initReactI18next } from 'react-i18next';
import { createI18n } from '../i18n';

export const i18n = createI18n([initReactI18next]);
