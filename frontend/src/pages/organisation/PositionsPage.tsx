import { CataloguePage } from './CataloguePage';

export default function PositionsPage() {
  return <CataloguePage kind="positions" />;
}
