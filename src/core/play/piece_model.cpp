/*
 * Loads a piece model once and hands out the same pointer for later requests. for_path() strips
 * the prefix, checks the cache, then loads the file and notes its "Mesh" node, mesh and texture.
 * One mutex is held from lookup to insertion, so two threads asking for one path cannot both parse
 * it.
 */
#include "piece_model.h"

#include "play/play_log.h"

#include <QHash>
#include <QMutex>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Shared pointers keep a PieceModel at a fixed address while the hash grows, so raw pointers given
// out remain valid.
QHash<QString, std::shared_ptr<PieceModel>> &cache()
{
    static QHash<QString, std::shared_ptr<PieceModel>> models;
    return models;
}

} // namespace

const PieceModel *PieceModel::for_path(const QString &resource_path)
{
    // A resource is asked for with and without its ":/": one file, one parse.
    const QString model_path = resource_path.startsWith(u":/"_s) ? resource_path.mid(2) : resource_path;
    if (model_path.isEmpty())
        return nullptr;
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    auto &models = cache();
    const auto it = models.constFind(model_path);
    if (it != models.cend())
        return it->get();

    std::shared_ptr<PieceModel> piece;
    // The embedded resource is preferred; the plain path is tried next.
    QString file = GltfModel::resolve(u":/"_s + model_path);
    if (file.isEmpty())
        file = GltfModel::resolve(model_path);
    if (!file.isEmpty()) {
        GltfModel::LoadResult loaded = GltfModel::load(file);
        if (!loaded.ok)
            qCWarning(lc_play).noquote() << loaded.error;
        if (loaded.ok) {
            piece = std::make_shared<PieceModel>();
            piece->_model = std::move(loaded.model);
            piece->_path = model_path;
            piece->_mesh_node = piece->_model.find_node(u"Mesh"_s);
            if (piece->_mesh_node >= 0) {
                piece->_mesh = piece->_model.nodes()[piece->_mesh_node].mesh;
                const auto &meshes = piece->_model.meshes();
                if (piece->_mesh >= 0 && piece->_mesh < meshes.size() && !meshes[piece->_mesh].primitives.isEmpty()) {
                    const int material = meshes[piece->_mesh].primitives.first().material;
                    const auto &materials = piece->_model.materials();
                    // Judged from the first primitive alone.
                    piece->_mesh_has_texture = material >= 0 && material < materials.size()
                        && materials[material].base_color_texture >= 0;
                }
            }
        }
    } else {
        qCDebug(lc_play).noquote() << "no model for" << model_path;
    }
    // A null entry is stored after a failure too, so a missing or broken model is not tried again.
    models.insert(model_path, piece);
    return piece.get();
}
