import { describe, expect, it } from 'vitest';
import fr from './fr.json';
import ar from './ar.json';
import arabicQuoted from './__fixtures__/arabic-quoted.json';
import { flatten } from './testing';

const french = new Map(flatten(fr));
const arabic = new Map(flatten(ar));
// Texts whose Arabic is fixed word for word elsewhere are not ours to align.
const fixed = new Set(Object.keys(arabicQuoted));

/** Arabic without short vowels, shadda or tatweel, and with one form of alef. */
function normaliseArabic(text: string): string {
  return text
    .normalize('NFC')
    .replace(/[\u064B-\u065F\u0670\u0640]/g, '')
    .replace(/[\u0622\u0623\u0625]/g, '\u0627');
}

/** French without placeholders, in lower case. */
function normaliseFrench(text: string): string {
  return text.replace(/\{\{\w+\}\}/g, ' ').toLowerCase().replace(/[’']/g, ' ');
}

interface Term {
  french: string; // a word pattern, matched as a whole word
  arabic: string[]; // stems, one of which the Arabic text must contain
  except?: string[]; // keys where the French word is not the concept
}

// One Arabic term for each concept of the program's vocabulary.
const GLOSSARY: Term[] = [
  { french: 'employée?s?|salariée?s?|collaborateurs?|collaboratrices?', arabic: ['موظف'] },
  { french: 'départements?', arabic: ['قسم', 'اقسام'] },
  { french: 'postes?', arabic: ['منصب', 'مناصب'] },
  { french: 'contrats?', arabic: ['عقد', 'عقود'] },
  { french: 'congés?', arabic: ['اجاز'] },
  { french: 'absences?', arabic: ['غياب'] },
  { french: 'absente?s?', arabic: ['غائب', 'غياب'] },
  { french: 'pointages?', arabic: ['تسجيل'] },
  { french: 'présence', arabic: ['حضور'], except: ['backup.historyNote'] },
  { french: 'heures supplémentaires|h\\. sup|heures sup', arabic: ['اضافي'] },
  // polish.saving is the word for "saving…", not a backup.
  { french: 'sauvegardes?', arabic: ['احتياطي'], except: ['polish.saving'] },
  { french: 'restaurations?|restaurer|restaurée?s?', arabic: ['استعاد', 'مستعاد'] },
  { french: 'rapports?', arabic: ['تقرير', 'تقارير'] },
  { french: 'exports?|exporter|exportez|exportée?', arabic: ['تصدير', 'صدر', 'مصدر'] },
  { french: 'imports?|importer|importez|importée?s?', arabic: ['استيراد', 'استورد', 'ستيراد'] },
  { french: 'utilisateurs?', arabic: ['مستخدم'] },
  { french: 'rôles?', arabic: ['دور', 'ادوار'] },
  { french: 'permissions?', arabic: ['صلاحي'] },
  { french: 'mots? de passe', arabic: ['المرور'] },
  { french: 'entreprise', arabic: ['مؤسس'], except: ['company.ice', 'polish.emailExample'] },
  { french: 'statuts?', arabic: ['حال'] },
  { french: 'archiver|archivée?s?|archivage', arabic: ['رشف'] },
  { french: 'matricules?', arabic: ['التسجيل'] },
  { french: 'plannings?', arabic: ['جدول', 'جداول'] },
  { french: 'retards?', arabic: ['تاخر', 'متاخر'] },
  { french: 'soldes?', arabic: ['رصيد', 'ارصد'] },
  { french: 'documents?', arabic: ['وثيق', 'وثائق'] },
  { french: 'fichiers?', arabic: ['ملف'] },
  { french: 'approuvée?s?|approuver|approbation', arabic: ['موافق'] },
  { french: 'rejetée?s?|rejeter|rejet', arabic: ['رفض', 'مرفوض'] },
  { french: 'justifiée?s?|justifier|justification|justificatifs?', arabic: ['تبرير', 'مبرر'] },
  { french: 'tableau de bord', arabic: ['لوحة القيادة'] },
  { french: 'paramètres', arabic: ['اعدادات'] },
  { french: 'administrateur', arabic: ['مسؤول'] },
  { french: 'cin', arabic: ['البطاقة الوطنية'] },
  { french: 'motif', arabic: ['سبب'] },
  { french: 'ajustements?', arabic: ['تسوي'] },
  { french: 'tolérance', arabic: ['تسامح'] },
  { french: 'régimes?', arabic: ['نظام', 'انظمة'] },
  { french: 'semaine', arabic: ['اسبوع'] },
  { french: 'mois', arabic: ['شهر'] },
  { french: 'dates?', arabic: ['تاريخ', 'تواريخ'] },
  { french: 'ville', arabic: ['مدينة'] },
  { french: 'téléphones?|tél', arabic: ['هاتف', 'هواتف'] },
  { french: 'adresse', arabic: ['عنوان'] },
  { french: 'e-mail|email', arabic: ['البريد الالكتروني'] },
  { french: 'versions?', arabic: ['اصدار'] },
  { french: 'catégories?', arabic: ['فئ'] },
  { french: 'description', arabic: ['وصف'] },
  { french: 'notes', arabic: ['ملاحظات'] },
  { french: 'colonnes?', arabic: ['عمود', 'اعمدة'] },
  { french: '(?<!hors )lignes?', arabic: ['سطر', 'اسطر'] },
  { french: 'feuille', arabic: ['ورق'] },
  { french: 'séparateur', arabic: ['فاصل'] },
  { french: 'doublons?', arabic: ['تكرار', 'مكرر'] },
  { french: 'clé', arabic: ['مفتاح'] },
  { french: 'demandes?', arabic: ['طلب'] },
  { french: 'sessions?', arabic: ['جلس'] },
  { french: 'support|assistance', arabic: ['دعم'] },
  { french: '(?<!à )jours?|journée', arabic: ['يوم', 'ايام'] },
  { french: 'repos', arabic: ['راحة'] },
  { french: 'entrée', arabic: ['دخول'] },
  { french: 'sortie', arabic: ['خروج'] },
  // dataImport.validation.status names the wire values.
  { french: 'actifs?|actives?', arabic: ['نشط'], except: ['dataImport.validation.status'] },
  { french: 'inactifs?|inactives?', arabic: ['غير نشط'] },
  { french: 'en attente', arabic: ['الانتظار'] },
  { french: 'annuler|annulée?s?|annulation', arabic: ['الغاء', 'ملغى', 'يلغي', 'يلغى'] },
  { french: 'modifier|modifiée?s?|modifiez|modifications?', arabic: ['عدل', 'تعديل'] },
  { french: 'supprimer', arabic: ['حذف'] },
  { french: 'créer|créez|créée?s?|création', arabic: ['انشاء', 'انشئ', 'انشاو', 'انشاؤ'] },
  { french: 'générer|génération|générée?', arabic: ['اصدار', 'صادر'] },
  { french: 'consulter|consultez|consultables?', arabic: ['اطلاع', 'اطلع'] },
  { french: 'gérer|gestion|gérées?', arabic: ['تدبير', 'دبر'] },
  { french: 'actualiser|actualisez|mettre à jour|mise à jour', arabic: ['تحديث', 'حدث'] },
  { french: 'réessayer|réessayez', arabic: ['حاول'] },
  { french: 'fermer|fermez|fermées?', arabic: ['غلق', 'غلاق'] },
  { french: 'confirmer|confirmez|confirmation', arabic: ['اكد', 'تاكيد', 'ؤكد'] },
  { french: 'réinitialiser|réinitialisez|réinitialisée?', arabic: ['تعيين'] },
  { french: 'assigner|assignée?|assignations?', arabic: ['اسناد'] },
  { french: 'rechercher|recherche', arabic: ['بحث'] },
  { french: 'filtres?', arabic: ['تصفية'] },
  { french: 'aperçu', arabic: ['معاينة'] },
  { french: 'récupération', arabic: ['استرداد'] },
];

function wordPattern(pattern: string): RegExp {
  return new RegExp(`(?<![\\p{L}\\p{N}])(?:${pattern})(?![\\p{L}\\p{N}])`, 'u');
}

describe('Arabic vocabulary', () => {
  it('uses the one Arabic term of each French term of the vocabulary', () => {
    const violations: string[] = [];
    for (const term of GLOSSARY) {
      const pattern = wordPattern(term.french);
      const stems = term.arabic.map(normaliseArabic);
      for (const [path, text] of french) {
        if (fixed.has(path) || term.except?.includes(path)) continue;
        if (!pattern.test(normaliseFrench(text))) continue;
        const translated = normaliseArabic(arabic.get(path) ?? '');
        if (!stems.some((stem) => translated.includes(stem))) {
          violations.push(`${path} [${term.french}] ${text} → ${arabic.get(path)}`);
        }
      }
    }
    expect(violations).toEqual([]);
  });

  // The groups whose texts are the program's vocabulary: navigation, permission groups and
  // actions, contract types, document categories, import fields and checks, report categories.
  const vocabulary = [...french.keys()].filter((path) =>
    /^(navigation\.|rbac\.(groups|actions)\.|polish\.(contract|doc)[A-Z]|dataImport\.(fields|validation)\.|reports\.category\.|admin\.permissionLabels\.)/.test(
      path,
    ),
  );

  it('covers the vocabulary groups', () => {
    expect(vocabulary.length).toBeGreaterThan(100);
  });

  it('translates a vocabulary text the same way wherever the same French text appears', () => {
    const violations: string[] = [];
    for (const path of vocabulary) {
      const text = french.get(path);
      for (const [other, otherText] of french) {
        if (other === path || otherText !== text || fixed.has(other)) continue;
        if (arabic.get(other) !== arabic.get(path)) {
          violations.push(`${path} / ${other}: ${text} → ${arabic.get(path)} / ${arabic.get(other)}`);
        }
      }
    }
    expect(violations).toEqual([]);
  });

  it('checks words, not fragments of words', () => {
    expect(wordPattern('actifs?|actives?').test(normaliseFrench('Inactif'))).toBe(false);
    expect(wordPattern('postes?').test(normaliseFrench('Poste actuel'))).toBe(true);
    expect(normaliseArabic('تُعدَّل')).toBe('تعدل');
  });
});
