/*
 * Picks, by the source stream's codec id, the repack that turns it into the packing Matroska and
 * raw files store, or nullptr for codecs stored as they are.
 */
#include "graph/engine/repack/repack_for.h"

#include "graph/engine/repack/aac_latm_repack.h"
#include "graph/engine/repack/lpcm_repack.h"
#include "graph/engine/repack/mpeg4_unpack_repack.h"

namespace quorvex::engine {

std::unique_ptr<StreamRepack> RepackFor(const AVStream& source, Reporter& reporter) {
  switch (source.codecpar->codec_id) {
    case AV_CODEC_ID_PCM_BLURAY:
    case AV_CODEC_ID_PCM_DVD:
      // Both LPCM kinds go through Create, which can itself answer nullptr.
      return LpcmRepack::Create(source, reporter);
    case AV_CODEC_ID_AAC_LATM:
      return std::make_unique<AacLatmRepack>(reporter);
    case AV_CODEC_ID_MPEG4:
      return std::make_unique<Mpeg4UnpackRepack>();
    default:
      return nullptr;
  }
}

}  // namespace quorvex::engine
