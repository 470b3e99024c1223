// Imported first by the entry module: the legacy session entry goes before anything else.
import { purgeLegacyAuthStorage } from '../lib/legacyAuthStorage';

purgeLegacyAuthStorage();
