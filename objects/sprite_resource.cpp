// Sprite resources: the creation of sprites, the sprite data, and the
// instance list with the render context that the pushed sprites share.
#include "objects/sprite_resource.h"

#include "core/log.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/sprite.h"
#include "objects/sprite_context.h"
#include "objects/render_lists_lock.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/resource_referrers.h"

namespace {

// Keeps two lists of a resource's pushed sprites in step: the referrers, and the sprites of the
// render context attached to the link. A push lists the sprite first, attaches a context if the
// link has none, then enters the sprite there; a failure on the way takes it off the referrers
// again. A pop removes it from both and detaches the context once that is empty. Both are refused
// while the render lists are locked. Resources themselves are found by name in the manager, or
// made and entered there.
SpriteContext* spriteContextOf(RenderObjectLink& link) {
  ObjectContext* context = link.context();
  return context && context->contextKind() == ObjectContextKind_SPRITE
             ? static_cast<SpriteContext*>(context)
             : nullptr;
}

}  // namespace

SpriteResource::SpriteResource(const char* name)
    : SpriteDataManager::Item(kSpriteResourceKind, name) {}

SpriteResource::~SpriteResource() {
  for (int32_t i = 0; i < referrers.count(); ++i) {
    if (Sprite* sprite = instance(i)) sprite->flags &= ~Sprite::kPushed;
  }
}

Sprite* SpriteResource::instance(int32_t i) const {
  if (i < 0 || i >= referrers.count()) return nullptr;
  // The cast holds because pushInstance() lists Sprite objects; a referrer of another type in this
  // list would break it.
  return static_cast<Sprite*>(referrers[i]);
}

ZelkModelSprite* SpriteResource::data() {
  if (!holder.headerLoaded()) {
    // A busy holder gets no load attempt. Otherwise the header is read on demand, so asking for
    // the data may itself cause a load.
    if (holder.isBusy() || !holder.loadHeader()) return nullptr;
  }
  return spriteModelOf(holder.resource);
}

Sprite* SpriteResource::createSprite(ModelScene* scene, const char* instanceName) {
  if (holder.isBusy()) return nullptr;
  return new Sprite(scene, *this, instanceName);
}

bool SpriteResource::pushInstance(Sprite& sprite) {
  if (renderListsLocked()) {
    return logError("Can't push sprite [%s] (%s): render context locked", sprite.instanceName(),
                    name());
  }
  // A sprite that cannot be listed is not pushed at all: a pushed sprite
  // missing from the list could never be popped.
  if (!sprite.pushed() && referrers.count() >= instanceLimit) {
    return logError("Can't push %s instance to %s resource repository", holder.title(),
                    holder.kind().referrerWord);
  }
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  if (!list.push(sprite, sprite.flags, Sprite::kPushed)) return false;

  if (!link.attached()) {
    link.setName(name());
    auto* context = new SpriteContext(&link, *this);
    if (!link.attach(context)) {
      // A context the link refused is still owned here, so it is deleted, and the sprite listed
      // above is taken off again.
      delete context;
      unlist(sprite);
      return false;
    }
  }
  SpriteContext* context = spriteContextOf(link);
  if (!context || context->sprites.append(&sprite) < 0) {
    unlist(sprite);
    // A context attached just above for this sprite would be left empty, so it goes too.
    if (context && context->sprites.empty()) link.detach();
    return logError("Can't push %s instance to %s resource repository", holder.title(),
                    holder.kind().referrerWord);
  }
  return true;
}

void SpriteResource::unlist(Sprite& sprite) {
  // Sprite has two bases and the list holds pointers to its ResourceReferrer part, so the
  // comparison is made in that type.
  ResourceReferrer* referrer = &sprite;
  for (int32_t i = referrers.count() - 1; i >= 0; --i) {
    if (referrers[i] != referrer) continue;
    referrers[i] = referrers[referrers.count() - 1];
    referrers.removeAt(referrers.count() - 1);
    break;
  }
  sprite.flags &= ~Sprite::kPushed;
}

bool SpriteResource::popInstance(Sprite& sprite) {
  if (renderListsLocked()) {
    return logError("Can't pop sprite [%s] (%s): render context locked", sprite.instanceName(),
                    name());
  }
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  // A sprite the list cannot give up ends the pop here, before the context is touched.
  if (!list.pop(sprite, sprite.flags, Sprite::kPushed)) return false;
  if (SpriteContext* context = spriteContextOf(link)) {
    context->removeSprite(&sprite);
    if (context->sprites.empty()) link.detach();
  }
  return true;
}

SpriteResource* requestSpriteResource(const char* name) {
  if (!name || !g_renderCore || !g_renderCore->resources) return nullptr;
  SpriteDataManager& manager = g_renderCore->spriteData();
  // The manager keeps its items under their lower-cased names.
  const ResourceHolderBase key(kSpriteResourceKind, name);
  if (SpriteDataManager::Item* item = manager.find(key.name())) {
    auto* resource = dynamic_cast<SpriteResource*>(item);
    if (!resource) logError("Sprite data [%s] is not a sprite resource", key.name());
    return resource;
  }
  auto* resource = new SpriteResource(name);
  if (!manager.insert(resource)) {
    // A resource the manager did not take is still owned here.
    delete resource;
    return nullptr;
  }
  // A header that cannot be read leaves the resource invalid (busy), so
  // sprites of it are refused at once.
  resource->holder.loadHeader();
  return resource;
}
